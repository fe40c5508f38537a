// The system calls that reach the caller when a call opens: an inherited
// socket looked at and kept from programs the door starts, a loopback
// connection made, and whether standard error shows the same screen.
#pragma once

#include <string>

namespace door {

// Whether `fd` is an open socket (the board's, inherited).
bool IsOpenSocket(int fd);
// Keeps the socket out of the programs this one starts.
void KeepFromChildren(int fd);
// The board's socket `fd`, inherited, as this process serves the caller on
// it, kept from the programs it starts; -1 when `fd` is no open socket.
// POSIX: `fd` itself. Windows: `fd`, or where Winsock takes no socket this
// process did not make (Wine), a descriptor of the same socket made for
// this process.
int TakeInheritedSocket(int fd);
// A TCP connection to 127.0.0.1:`port` (no delay on small writes), or -1
// with `error` saying why.
int ConnectToLoopback(int port, std::string& error);
// True when standard error is the very file standard output writes to
// (one terminal for both): what reaches the screen reaches it already.
bool StderrIsStdout();

}  // namespace door
