// The Windows board stand-in under Wine, seen from a Linux test.
#include "tests/e2e/windows/wine_board.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace e2e {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Empty when the variable is unset, which the fixture's SetUp takes as the sign to skip.
std::string WindowsBuild() {
  const char* build = std::getenv("TRADEWYN_WINDOWS_BUILD");
  return build ? build : "";
}

std::string WindowsProgram(const std::string& name) {
  return (fs::path(WindowsBuild()) / name).string();
}

// Wine maps drive Z: to the Unix root, so /tmp/a/../w becomes Z:\tmp\w.
std::string WinePath(const fs::path& path) {
  std::string windows = "Z:" + fs::absolute(path).lexically_normal().string();
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

namespace {

std::string WineCommand() {
  const char* wine = std::getenv("TRADEWYN_WINE");
  return wine ? wine : "/usr/bin/wine";
}

}  // namespace

Run WineRun(const fs::path& dir, const std::string& exe, std::vector<std::string> args) {
  Run run;
  run.program = WineCommand();
  run.args = {exe};
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.dir = dir;
  // The file stamps as they are: Wine compares one with its own files to
  // see whether the prefix needs updating. Wine says nothing of its own.
  run.extra_env = {"NO_FAKE_STAT=1", "WINEDEBUG=-all"};
  run.limit = std::chrono::seconds(60);
  return run;
}

WineBoard::WineBoard(const WorldCopy& world, const BoardSetup& setup) : world_(world.path()) {
  std::vector<std::string> args = {WinePath(WindowsProgram(setup.door)), WinePath(world.path()),
                                   "--drop", setup.drop, "--nodes", std::to_string(setup.nodes)};
  for (const std::string& alias : setup.aliases) {
    args.push_back("--alias");
    args.push_back(alias);
  }
  // Written even with no door arguments: the board's parser stops here, so a door option such as
  // -t is not refused as an unknown one of the board's.
  args.push_back("--");
  args.insert(args.end(), setup.door_args.begin(), setup.door_args.end());
  const Run run = WineRun(world.path(), WindowsProgram("tests/windows_board.exe"), args);
  const std::vector<std::string> env = RunEnvironment(run);

  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  const std::string errors = (world_ / "board.stderr").string();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int err_fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_fd, 2);
    // Closes the pipe ends inherited under their old numbers too. Holding the write end of its own
    // standard input, the board would never see it close.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    ExecIn(run, env);
  }
  // With the parent's copy of the write end gone, read() can return 0 once the board's side has
  // closed.
  close(in_pipe[0]);
  close(out_pipe[1]);
  to_board_ = in_pipe[1];
  from_board_ = out_pipe[0];
  // Writing to a board that has already ended then fails with an error instead of ending the whole
  // test process.
  signal(SIGPIPE, SIG_IGN);
  std::string line;
  if (WaitLine("listening ", &line, std::chrono::seconds(30)))
    port_ = std::atoi(line.c_str() + 10);
}

// Both the quit line and the closed pipe end the board's command loop, which then ends the job
// with its doors. Its output is closed only after the wait, so its last reports still have a
// reader.
WineBoard::~WineBoard() {
  if (to_board_ >= 0) {
    const char quit[] = "quit\n";
    (void)!write(to_board_, quit, sizeof quit - 1);
    close(to_board_);
  }
  // The board ends its doors and itself; one that does not is killed.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  int raw = 0;
  while (waitpid(pid_, &raw, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &raw, 0);
      break;
    }
    usleep(20000);
  }
  if (from_board_ >= 0) close(from_board_);
  SweepFaketimeLeftovers();
}

// Lines read are kept and searched from the first each time, so waits may come in any order: "node
// 2 exit 0", read while waiting for node 1, is still found later. The search precedes the deadline
// check, so a line already read is found even when no time is left.
bool WineBoard::WaitLine(const std::string& prefix, std::string* found,
                         std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    for (const std::string& line : lines_)
      if (line.rfind(prefix, 0) == 0) {
        if (found) *found = line;
        return true;
      }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || from_board_ < 0) return false;
    pollfd p{from_board_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100))) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(from_board_, buffer, sizeof buffer);
    if (n <= 0) {
      close(from_board_);
      // The next round searches the lines once more, then returns false without waiting out the
      // limit.
      from_board_ = -1;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
    // An unfinished line stays in pending_: "node 1 st" waits until "arted" and its line end
    // arrive.
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      std::string line = pending_.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(line);
      pending_.erase(0, end + 1);
    }
  }
}

bool WineBoard::Started(int node, std::chrono::milliseconds limit) {
  return WaitLine("node " + std::to_string(node) + " started", nullptr, limit);
}

// Gives -1 when no exit line came in time; "node 1 exit 9" gives 9.
int WineBoard::Exit(int node, std::chrono::milliseconds limit) {
  const std::string prefix = "node " + std::to_string(node) + " exit ";
  std::string line;
  if (!WaitLine(prefix, &line, limit)) return -1;
  return std::atoi(line.c_str() + prefix.size());
}

// Does not wait for the end; Exit does, and gives 9 for a door ended this way. The board reads
// commands only after every node has had its caller, so an earlier kill waits in the pipe.
void WineBoard::Kill(int node) {
  const std::string command = "kill " + std::to_string(node) + "\n";
  (void)!write(to_board_, command.data(), command.size());
}

std::string WineBoard::DoorErrors(int node) const {
  return ReadFile(world_ / ("node" + std::to_string(node)) / "door.stderr");
}

// Holds just the lines WaitLine has read so far, not output still in the pipe.
std::string WineBoard::Transcript() const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  return text + ReadFile(world_ / "board.stderr");
}

}  // namespace e2e
