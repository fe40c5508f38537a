// Reaching the caller on Windows (see connection_calls.h): Winsock, which
// the first call starts; a socket inherited from the board is a handle
// Winsock knows.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <string>

#include "door/connection_calls.h"

namespace door {
namespace {

SOCKET SocketOf(int fd) { return static_cast<SOCKET>(static_cast<unsigned int>(fd)); }

std::string WinsockError(int code) {
  char text[256] = {};
  if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                      static_cast<DWORD>(code), 0, text, sizeof text, nullptr))
    return "Winsock error " + std::to_string(code);
  std::string message = text;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

bool IsOpenSocket(int fd) {
  if (fd < 0 || !StartWinsock()) return false;
  int type = 0;
  int size = sizeof type;
  return getsockopt(SocketOf(fd), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) == 0 &&
         type == SOCK_STREAM;
}

void KeepFromChildren(int fd) {
  SetHandleInformation(reinterpret_cast<HANDLE>(SocketOf(fd)), HANDLE_FLAG_INHERIT, 0);
}

// Wine's Winsock refuses a socket handle it did not make in this process
// (WSAENOTSOCK), an inherited one too; a descriptor duplicated into this
// process from it, as Windows allows for any socket, it takes.
int TakeInheritedSocket(int fd) {
  if (IsOpenSocket(fd)) {
    KeepFromChildren(fd);
    return fd;
  }
  if (fd < 0 || !StartWinsock()) return -1;
  WSAPROTOCOL_INFOW info{};
  if (WSADuplicateSocketW(SocketOf(fd), GetCurrentProcessId(), &info) != 0) return -1;
  const SOCKET own = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info,
                                0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (own == INVALID_SOCKET) return -1;
  const int taken = static_cast<int>(own);
  if (!IsOpenSocket(taken)) {
    closesocket(own);
    return -1;
  }
  // The inherited handle itself is of no more use here.
  CloseHandle(reinterpret_cast<HANDLE>(SocketOf(fd)));
  return taken;
}

int ConnectToLoopback(int port, std::string& error) {
  if (!StartWinsock()) {
    error = "cannot start Winsock";
    return -1;
  }
  const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    error = "cannot make a socket: " + WinsockError(WSAGetLastError());
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = WinsockError(WSAGetLastError());
    closesocket(s);
    return -1;
  }
  BOOL one = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  return static_cast<int>(s);
}

bool StderrIsStdout() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // One console for both, or the very same handle.
  if (out == err) return out != nullptr && out != INVALID_HANDLE_VALUE;
  if (GetConsoleMode(out, &mode) && GetConsoleMode(err, &mode)) return true;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return GetFileInformationByHandle(out, &a) && GetFileInformationByHandle(err, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace door
