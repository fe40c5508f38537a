// Transports over file descriptors: standard input and output, or a socket.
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
  void Close() override;

 private:
  FdTransport(int in_fd, int out_fd, bool socket) : in_(in_fd), out_(out_fd), socket_(socket) {}

  int in_;
  int out_;
  bool socket_;
  bool closed_ = false;
};

}  // namespace door
