// The Windows board stand-in (windows_board.exe) run under Wine from a
// Linux test, and the Windows programs it starts: where the Windows build
// is, the Windows name of a Linux path, and the board's reports read from
// its standard output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace e2e {

// The Windows build folder (TRADEWYN_WINDOWS_BUILD), empty when none is given.
std::string WindowsBuild();
// A Windows program of that build, e.g. "tradewyn6.exe".
std::string WindowsProgram(const std::string& name);
// The path as a Windows program under Wine names it (Wine's Z: drive).
std::string WinePath(const std::filesystem::path& path);
// A run of the Windows program `exe` (a path in the Windows build) under
// Wine in `dir`, at the run's frozen moment, with `args`.
Run WineRun(const std::filesystem::path& dir, const std::string& exe,
            std::vector<std::string> args);

struct BoardSetup {
  std::string door = "tradewyn6.exe";
  std::string drop = "door32";  // door32, door32-h
  int nodes = 1;
  std::vector<std::string> aliases;
  std::vector<std::string> door_args;
};

// The board on a world folder, serving callers on a loopback port.
class WineBoard {
 public:
  WineBoard(const WorldCopy& world, const BoardSetup& setup);
  ~WineBoard();
  WineBoard(const WineBoard&) = delete;
  WineBoard& operator=(const WineBoard&) = delete;

  // The board's port, once it listens; 0 when it did not in time.
  int port() const { return port_; }
  // Waits for node `node`'s door to start (true) or the time to run out.
  bool Started(int node, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // The exit code of node `node`'s door, or -1 when it did not end in time.
  int Exit(int node, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Ends the node's door at once (TerminateProcess), as a power cut would.
  void Kill(int node);
  // What the node's door wrote on standard error, and everything the board
  // reported and wrote on standard error (for a failure's message).
  std::string DoorErrors(int node) const;
  std::string Transcript() const;

 private:
  bool WaitLine(const std::string& prefix, std::string* line, std::chrono::milliseconds limit);

  std::filesystem::path world_;
  pid_t pid_ = -1;
  int to_board_ = -1;
  int from_board_ = -1;
  std::string pending_;
  std::vector<std::string> lines_;
  int port_ = 0;
};

}  // namespace e2e
