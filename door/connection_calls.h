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
// A TCP connection to 127.0.0.1:`port` (no delay on small writes), or -1
// with `error` saying why.
int ConnectToLoopback(int port, std::string& error);
// True when standard error is the very file standard output writes to
// (one terminal for both): what reaches the screen reaches it already.
bool StderrIsStdout();

}  // namespace door
