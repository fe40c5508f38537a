// The byte pipe between the door link and the caller.
//
// Standard input and output, an inherited socket and a loopback connection
// all look the same to the rest of the door link: bytes in with a time-out,
// bytes out, close. Telnet, when the connection speaks it, is a transport
// that wraps another one.
#pragma once

#include <string>
#include <string_view>

namespace door {

enum class ReadStatus {
  kData,         // bytes were appended (possibly none, after telnet stripping)
  kTimeout,      // nothing arrived in time
  kInterrupted,  // a signal arrived; the caller checks why
  kClosed,       // end of file or a failed connection: the caller is gone
};

class Transport {
 public:
  Transport() = default;
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;
  virtual ~Transport() = default;

  // Waits up to `timeout_ms` (-1: no limit) for input and appends what
  // arrived to `out`.
  virtual ReadStatus Read(std::string& out, int timeout_ms) = 0;
  // Sends all of `bytes`; false when the connection failed. Never blocks
  // for long on a caller who stopped reading.
  virtual bool Write(std::string_view bytes) = 0;
  // Waits, for a second at most, until the other side has taken what was
  // written; for connections whose reader may stop when the door exits.
  virtual void Drain() {}
  // Ends the connection; safe to call twice.
  virtual void Close() = 0;
};

}  // namespace door
