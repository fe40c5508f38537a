// Transports over file descriptors: standard input and output, a socket,
// and the local console that mirrors a socket call.
//
// Reads wait with poll() so that time limits need no threads. Writes give
// up when the other side has taken nothing for kStallSeconds, so a caller
// who is gone cannot hold the door. Sockets use MSG_NOSIGNAL and
// MSG_DONTWAIT rather than O_NONBLOCK, because an inherited socket's flags
// are shared with the board's copy of it.
#pragma once

#include <memory>
#include <string>

#include "door/transport.h"

namespace door {

class FdTransport final : public Transport {
 public:
  static constexpr int kStallSeconds = 60;

  // Standard input and output (or any pair of descriptors), left open at
  // close: they belong to the process.
  static std::unique_ptr<FdTransport> Stdio(int in_fd = 0, int out_fd = 1);
  // A connected socket that this transport owns and closes.
  static std::unique_ptr<FdTransport> Socket(int fd);

  ~FdTransport() override { Close(); }

  ReadStatus Read(std::string& out, int timeout_ms) override;
  bool Write(std::string_view bytes) override;
  // On a terminal: waits until the output queue is empty (tcdrain, then
  // TIOCOUTQ at 0), and on a pseudo-terminal, which reports nothing of what
  // its reader has not read yet, a little longer; kDrainMillis in all.
  void Drain() override;
  void Close() override;

  static constexpr int kDrainMillis = 1000;
  static constexpr int kPseudoTerminalLingerMillis = 500;

 private:
  FdTransport(int in_fd, int out_fd, bool socket) : in_(in_fd), out_(out_fd), socket_(socket) {}

  int in_;
  int out_;
  bool socket_;
  bool closed_ = false;
};

// The local console as a mirror of the call: writes never block and what
// the console cannot take at once is dropped, so a console that nobody
// reads never holds up the caller. `fd` stays open; the mirror writes
// through a non-blocking descriptor of its own for the same terminal.
// Null when no such descriptor can be had (then there is no mirror).
std::unique_ptr<Transport> OpenConsoleMirror(int fd);

}  // namespace door
