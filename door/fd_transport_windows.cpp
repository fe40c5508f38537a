// The caller's connection on Windows (see fd_transport.h): a Winsock
// socket (inherited from the board, or the loopback port), or the standard
// handles for local play: the console, a pipe or a file. Waits are cut
// into short slices so that a hangup (a console control event) is seen
// within one, as a signal ends a wait on POSIX.
#include <winsock2.h>
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "door/fd_transport.h"
#include "door/signals.h"

namespace door {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSliceMillis = 100;

SOCKET SocketOf(int fd) { return static_cast<SOCKET>(static_cast<unsigned int>(fd)); }
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Milliseconds left until `end` (-1: no end), at most one slice.
int Slice(Clock::time_point end, bool forever) {
  if (forever) return kSliceMillis;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, kSliceMillis));
}

// Whether the socket can be read (or written) within `ms`; -1 on failure.
int SocketReady(SOCKET s, bool write, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval wait{ms / 1000, (ms % 1000) * 1000};
  return select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &wait);
}

// One send, given up at `give_up`. Windows has no send flag that keeps one
// call from blocking, and the socket's non-blocking mode is shared with the
// board's copy of it: so the send is overlapped, and cancelled when the
// caller has taken nothing by then. The event's low bit set keeps its
// completion from the board's completion port, should the board have tied
// the socket to one. A socket made without overlapped I/O sends as a plain
// blocking send. The bytes sent, 0 when none could be (yet), -1 when the
// connection failed or stalled.
int SendWithin(SOCKET s, std::string_view bytes, Clock::time_point give_up) {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) return -1;
  WSABUF buffer{static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1 << 20)),
                const_cast<char*>(bytes.data())};
  WSAOVERLAPPED overlapped{};
  overlapped.hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<std::uintptr_t>(event) | 1);
  DWORD sent = 0, flags = 0;
  int result = -1;
  if (WSASend(s, &buffer, 1, &sent, 0, &overlapped, nullptr) == 0) {
    result = static_cast<int>(sent);
  } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
    result = 0;
  } else if (WSAGetLastError() == WSA_IO_PENDING) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
    const DWORD wait = static_cast<DWORD>(std::max<long long>(left.count(), 0));
    if (WaitForSingleObject(event, wait) != WAIT_OBJECT_0)
      CancelIoEx(reinterpret_cast<HANDLE>(s), &overlapped);
    // Waits for the cancel too: the buffer and `overlapped` must outlive it.
    if (WSAGetOverlappedResult(s, &overlapped, &sent, TRUE, &flags)) result = static_cast<int>(sent);
  }
  CloseHandle(event);
  return result;
}

// Whether a key was pressed on the console within `ms`: other input (the
// mouse, focus, a resize) is taken away unread.
bool ConsoleKeyWithin(HANDLE in, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    INPUT_RECORD record;
    DWORD n = 0;
    while (PeekConsoleInputW(in, &record, 1, &n) && n == 1) {
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
          record.Event.KeyEvent.uChar.UnicodeChar != 0)
        return true;
      ReadConsoleInputW(in, &record, 1, &n);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    if (WaitForSingleObject(in, static_cast<DWORD>(left.count())) != WAIT_OBJECT_0) return false;
  }
}

// Bytes waiting in the pipe within `ms`: 1 when some are (or the pipe
// ended, which the read then tells), 0 when none came.
int PipeReady(HANDLE in, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr) || available > 0) return 1;
    if (Clock::now() >= end) return 0;
    Sleep(5);
  }
}

// Writes what the console takes and drops nothing it could take: a console
// that nobody reads does not stop taking on Windows. While the call lasts
// the console shows the screens as a local player's does (RawTerminal): its
// own ANSI processing, code page 437; then it is put back.
class ConsoleMirror final : public Transport {
 public:
  ConsoleMirror(HANDLE out, DWORD mode) : out_(out), mode_(mode), code_page_(GetConsoleOutputCP()) {
    SetConsoleMode(out_, mode_ | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                             DISABLE_NEWLINE_AUTO_RETURN);
    SetConsoleOutputCP(437);
  }
  ~ConsoleMirror() override { Close(); }
  ReadStatus Read(std::string&, int) override { return ReadStatus::kClosed; }
  bool Write(std::string_view bytes) override {
    if (!out_) return false;
    DWORD written = 0;
    return WriteFile(out_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  void Close() override {
    if (!out_) return;
    SetConsoleMode(out_, mode_);
    if (code_page_) SetConsoleOutputCP(code_page_);
    out_ = nullptr;
  }

 private:
  HANDLE out_;
  DWORD mode_;
  UINT code_page_;
};

}  // namespace

std::unique_ptr<FdTransport> FdTransport::Stdio(int in_fd, int out_fd) {
  return std::unique_ptr<FdTransport>(new FdTransport(in_fd, out_fd, false));
}

std::unique_ptr<FdTransport> FdTransport::Socket(int fd) {
  return std::unique_ptr<FdTransport>(new FdTransport(fd, fd, true));
}

ReadStatus FdTransport::Read(std::string& out, int timeout_ms) {
  if (closed_) return ReadStatus::kClosed;
  const bool forever = timeout_ms < 0;
  const auto end = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  char buffer[4096];
  for (;;) {
    if (HangupSeen()) return ReadStatus::kInterrupted;
    const int slice = Slice(end, forever);
    int ready = 0;
    if (socket_) {
      ready = SocketReady(SocketOf(in_), false, slice);
      if (ready < 0) return ReadStatus::kClosed;
    } else {
      const HANDLE in = HandleOf(in_);
      switch (GetFileType(in)) {
        case FILE_TYPE_CHAR: ready = ConsoleKeyWithin(in, slice) ? 1 : 0; break;
        case FILE_TYPE_PIPE: ready = PipeReady(in, slice); break;
        default: ready = 1; break;  // a file: always ready, its end ends the call
      }
    }
    if (ready > 0) break;
    if (!forever && Clock::now() >= end) return ReadStatus::kTimeout;
  }
  if (socket_) {
    const int n = recv(SocketOf(in_), buffer, sizeof buffer, 0);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      return ReadStatus::kData;
    }
    if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) return ReadStatus::kData;
    return ReadStatus::kClosed;  // the end, a reset and the like
  }
  DWORD n = 0;
  if (!ReadFile(HandleOf(in_), buffer, sizeof buffer, &n, nullptr) || n == 0)
    return ReadStatus::kClosed;
  out.append(buffer, n);
  return ReadStatus::kData;
}

bool FdTransport::Write(std::string_view bytes) {
  if (closed_) return false;
  if (!socket_) {
    const HANDLE out = HandleOf(out_);
    while (!bytes.empty()) {
      DWORD n = 0;
      if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n == 0)
        return false;
      bytes.remove_prefix(n);
    }
    return true;
  }
  const auto give_up = Clock::now() + std::chrono::seconds(kStallSeconds);
  while (!bytes.empty()) {
    if (Clock::now() >= give_up) return false;
    const int ready = SocketReady(SocketOf(out_), true, kSliceMillis);
    if (ready < 0) return false;
    if (ready == 0) continue;
    const int n = SendWithin(SocketOf(out_), bytes, give_up);
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A Windows console takes what is written at once; a pipe's reader has it.
void FdTransport::Drain() {}

std::unique_ptr<Transport> OpenConsoleMirror(int fd) {
  const HANDLE out = HandleOf(fd);
  DWORD mode = 0;
  if (!GetConsoleMode(out, &mode)) return nullptr;
  return std::make_unique<ConsoleMirror>(out, mode);
}

void FdTransport::Close() {
  if (closed_) return;
  closed_ = true;
  // Only close: shutdown() would hang up an inherited socket for the board too.
  if (socket_) closesocket(SocketOf(in_));
}

}  // namespace door
