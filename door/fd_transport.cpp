// Reading and writing the caller's descriptors with poll() time-outs.
#include "door/fd_transport.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

namespace door {

std::unique_ptr<FdTransport> FdTransport::Stdio(int in_fd, int out_fd) {
  return std::unique_ptr<FdTransport>(new FdTransport(in_fd, out_fd, false));
}

std::unique_ptr<FdTransport> FdTransport::Socket(int fd) {
  return std::unique_ptr<FdTransport>(new FdTransport(fd, fd, true));
}

ReadStatus FdTransport::Read(std::string& out, int timeout_ms) {
  if (closed_) return ReadStatus::kClosed;
  pollfd p{in_, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready < 0) return errno == EINTR ? ReadStatus::kInterrupted : ReadStatus::kClosed;
  if (ready == 0) return ReadStatus::kTimeout;
  char buffer[4096];
  ssize_t n = socket_ ? recv(in_, buffer, sizeof buffer, MSG_DONTWAIT)
                      : read(in_, buffer, sizeof buffer);
  if (n > 0) {
    out.append(buffer, static_cast<std::size_t>(n));
    return ReadStatus::kData;
  }
  if (n < 0 && errno == EINTR) return ReadStatus::kInterrupted;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadStatus::kData;
  return ReadStatus::kClosed;  // end of file, EIO, ECONNRESET and the like
}

bool FdTransport::Write(std::string_view bytes) {
  if (closed_) return false;
  using Clock = std::chrono::steady_clock;
  const auto give_up = Clock::now() + std::chrono::seconds(kStallSeconds);
  while (!bytes.empty()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_, POLLOUT, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (p.revents & (POLLERR | POLLNVAL)) return false;
    ssize_t n = socket_ ? send(out_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                        : write(out_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;  // EPIPE, EIO, ECONNRESET
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void FdTransport::Close() {
  if (closed_) return;
  closed_ = true;
  // Only close: shutdown() would hang up an inherited socket for the board too.
  if (socket_) close(in_);
}

}  // namespace door
