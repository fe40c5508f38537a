// Telnet on the caller's socket: the only place that speaks telnet.
//
// The board has already agreed echo and suppress-go-ahead with the caller's
// client before the door starts, so the door never opens a negotiation; it
// only answers, and refuses what it does not know. Every command, including
// subnegotiations, is stripped from the input; IAC IAC is a data byte 255.
// On output byte 255 is doubled and, unless the client agreed to binary, a
// CR that is not part of CR LF goes out as CR NUL. NAWS tells the screen size.
#pragma once

#include <memory>
#include <string>

#include "door/transport.h"

struct telnet_t;
union telnet_event_t;

namespace door {

class TelnetTransport final : public Transport {
 public:
  explicit TelnetTransport(std::unique_ptr<Transport> raw);
  ~TelnetTransport() override;

  ReadStatus Read(std::string& out, int timeout_ms) override;
  bool Write(std::string_view bytes) override;
  void Close() override;

  // The caller's screen size from NAWS; 0 until the client sent one.
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Handle(const telnet_event_t& event);
  bool SendReplies();

  std::unique_ptr<Transport> raw_;
  telnet_t* telnet_ = nullptr;
  std::string data_;     // decoded caller bytes of the current read
  std::string to_send_;  // bytes libtelnet wants sent
  bool binary_out_ = false;
  bool broken_ = false;
  int columns_ = 0;
  int rows_ = 0;
};

}  // namespace door
