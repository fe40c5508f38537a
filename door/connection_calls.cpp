// Reaching the caller on POSIX (see connection_calls.h).
#include "door/connection_calls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace door {

// Checks an inherited socket, makes a loopback connection and compares the two output streams
// through POSIX calls. TakeInheritedSocket joins the check with the close-on-exec flag, while
// ConnectToLoopback asks for that flag as it makes the socket. On failure ConnectToLoopback closes
// its socket; on success it stays open for the caller.
bool IsOpenSocket(int fd) {
  struct stat st {};
  return fcntl(fd, F_GETFD) != -1 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void KeepFromChildren(int fd) {
  int flags = fcntl(fd, F_GETFD);
  // The flags read above are kept and only close-on-exec is added.
  if (flags != -1) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

int TakeInheritedSocket(int fd) {
  if (!IsOpenSocket(fd)) return -1;
  KeepFromChildren(fd);
  return fd;
}

int ConnectToLoopback(int port, std::string& error) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first, because close may change errno.
    const int err = errno;
    close(fd);
    error = std::strerror(err);
    return -1;
  }
  int one = 1;
  // The result is ignored: without this setting the connection still works, but small writes may
  // be held back.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool StderrIsStdout() {
  struct stat out {}, err {};
  // Device and inode together identify a file, so separately opened descriptors of one terminal
  // match too.
  return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
         out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

}  // namespace door
