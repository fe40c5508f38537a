// Reading and writing the caller's descriptors with poll() time-outs.
#include "door/fd_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

namespace door {
namespace {

using Clock = std::chrono::steady_clock;

// Linux numbers the slave side of pseudo-terminals with majors 136 to 143
// (and 3 for the old BSD kind).
bool IsPseudoTerminal(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned kind = major(st.st_rdev);
  return (kind >= 136 && kind <= 143) || kind == 3;
}

void SleepMillis(long long ms) {
  if (ms > 0) poll(nullptr, 0, static_cast<int>(ms));
}

long long MillisUntil(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
}

// Writes what the console takes now and drops the rest.
class ConsoleMirror final : public Transport {
 public:
  explicit ConsoleMirror(int fd) : fd_(fd) {}
  ~ConsoleMirror() override { Close(); }

  ReadStatus Read(std::string&, int) override { return ReadStatus::kClosed; }

  bool Write(std::string_view bytes) override {
    if (fd_ < 0) return false;
    while (!bytes.empty()) {
      const ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;  // dropped
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  void Close() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A descriptor of its own for the terminal at `fd`, so that O_NONBLOCK does
// not reach the descriptor the process shares with the board or the shell.
int ReopenNonBlocking(int fd) {
  struct stat wanted {};
  if (fstat(fd, &wanted) != 0) return -1;
  const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const char* tty = ttyname(fd);
  for (const std::string& path :
       {"/proc/self/fd/" + std::to_string(fd), std::string(tty ? tty : "")}) {
    if (path.empty()) continue;
    const int copy = open(path.c_str(), flags);
    if (copy < 0) continue;
    struct stat got {};
    if (fstat(copy, &got) == 0 && got.st_rdev == wanted.st_rdev && got.st_ino == wanted.st_ino)
      return copy;
    close(copy);
  }
  return -1;
}

}  // namespace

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

void FdTransport::Drain() {
  if (closed_ || socket_ || !isatty(out_)) return;
  const auto give_up = Clock::now() + std::chrono::milliseconds(kDrainMillis);
  for (;;) {
    int queued = 0;
    if (ioctl(out_, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
    if (MillisUntil(give_up) <= 0) return;
    SleepMillis(10);
  }
  // The queue is empty, so this waits at most for the last characters.
  while (tcdrain(out_) != 0 && errno == EINTR) {
  }
  if (IsPseudoTerminal(out_))
    SleepMillis(std::min<long long>(kPseudoTerminalLingerMillis, MillisUntil(give_up)));
}

std::unique_ptr<Transport> OpenConsoleMirror(int fd) {
  const int copy = ReopenNonBlocking(fd);
  if (copy < 0) return nullptr;
  return std::make_unique<ConsoleMirror>(copy);
}

void FdTransport::Close() {
  if (closed_) return;
  closed_ = true;
  // Only close: shutdown() would hang up an inherited socket for the board too.
  if (socket_) close(in_);
}

}  // namespace door
