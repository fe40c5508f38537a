// End-to-end harness: runs the built programs on a copy of a world at a
// fixed date and reads what a caller sees through a terminal emulator.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct VTerm;

namespace e2e {

inline const char* kProgram5 = TRADEWYN5;
inline const char* kProgram6 = TRADEWYN6;
inline const char* kSysopTool = TRADEWYN_SYSOP;

// The random_bytes of a seed, as the tool reads four bytes into one.
std::string SeedBytes(std::uint32_t seed);

// The folder of a test world shipped with the sources ("small" is
// tests/fixtures/small, "default" the shipped world/).
std::filesystem::path WorldSource(const std::string& name);

// A fresh folder holding a copy of a world; removed at the end. It is made
// in `parent`, the temporary folder unless a test needs another file system.
class WorldCopy {
 public:
  explicit WorldCopy(const std::string& world = "small",
                     const std::filesystem::path& parent = std::filesystem::temp_directory_path());
  ~WorldCopy();
  WorldCopy(const WorldCopy&) = delete;
  WorldCopy& operator=(const WorldCopy&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string Read(const std::string& name) const;
  void Write(const std::string& name, const std::string& content) const;
  // The lines of a file, line ends removed.
  std::vector<std::string> Lines(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// A screen of the given size, fed with bytes as a terminal would get them.
class Terminal {
 public:
  explicit Terminal(int rows = 25, int cols = 80);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  // Feeds UTF-8 output (translate CP437 output first with base::Cp437ToUtf8).
  void Feed(const std::string& bytes);
  // Row r (0-based) as UTF-8, trailing blanks removed.
  std::string Row(int r) const;
  std::vector<std::string> Rows() const;
  // The whole screen, rows joined by "\n", trailing empty rows removed.
  std::string Text() const;
  bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

 private:
  VTerm* vt_;
  int rows_;
  int cols_;
};

// A whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// strace's whole path, from the PATH (/usr/bin:/bin without one); empty
// where there is none.
std::string FindStrace();

// A data file's line split at every comma, fields as they stand.
std::vector<std::string> Fields(const std::string& line);

// How a program is run: its arguments, the folder and the date.
struct Run {
  std::string program = kProgram6;
  std::vector<std::string> args;
  std::filesystem::path dir;
  std::string date = "2027-01-05 10:00:00";  // the frozen clock, as faketime reads it
  std::vector<std::string> extra_env;         // "NAME=value"
  // Hex digits: the bytes the system's random source (getrandom) gives the
  // program, from the first on every call, where a test fixes the seed of
  // a market day the tool runs; empty: the system's own.
  std::string random_bytes;
  std::chrono::seconds limit{20};
  // Runs in the child just before exec, for what a test sets up in the
  // program's own process (a resource limit, an ignored signal). The child
  // is a copy of a single-threaded test: plain system calls only.
  std::function<void()> before_exec;
  // RunPiped kills the program with SIGKILL this long after starting it,
  // when it is still running then.
  std::optional<std::chrono::microseconds> kill_after;
};

// A run of `program` in the world's folder with `args`, the rest as above.
Run RunIn(const WorldCopy& world, std::vector<std::string> args, std::string program = kProgram6);

struct Result {
  int status = -1;      // exit status, or 128 + signal
  std::string output;   // everything written to standard output
  std::string errors;   // everything written to standard error
  bool timed_out = false;
  bool killed = false;  // kill_after came before the program ended
};

// Runs with standard input and output on pipes: `keys` is written whole,
// then standard input is closed.
Result RunPiped(const Run& run, const std::string& keys);

// Splits output at each clear screen (ESC[2J) and renders every piece on a
// fresh terminal; returns the screens' texts in order.
std::vector<std::string> Screens(const std::string& utf8_output, int rows = 25, int cols = 80);

// True when one of `screens` shows `text`.
bool AnyScreenHas(const std::vector<std::string>& screens, const std::string& text);

// Walks a new caller from the title screen to the main menu's prompt,
// pressing Enter at the title, the enrolment and the top investors. Works
// with any caller that has WaitFor, Send and screen().
template <class Caller>
bool EnrolToMenu(Caller& caller, std::string* stuck_at = nullptr) {
  for (const char* step :
       {"Press [ENTER] to continue...", "New user logon complete", "Top investors are..."}) {
    if (!caller.WaitFor(step)) {
      if (stuck_at) *stuck_at = std::string(step) + "\n" + caller.screen().Text();
      return false;
    }
    caller.Send("\r");
  }
  return caller.WaitFor("Your choice:");
}

// A program on a pseudo-terminal, driven key by key as a caller would.
class PtySession {
 public:
  explicit PtySession(const Run& run, int rows = 25, int cols = 80);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  // Reads output until the screen shows `text` (true) or the time is up.
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5));
  void Send(const std::string& keys);
  // Closes the terminal (the caller hangs up).
  void HangUp();
  // Waits for the program to end; its exit status or 128 + signal, or -1
  // when it had to be killed after `limit`.
  int Wait(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Waits as a board does that looks at its terminal every `period` and
  // stops reading it the moment the program has exited: what the program
  // wrote but the board had not read by then is lost.
  int WaitReadingEvery(std::chrono::milliseconds period,
                       std::chrono::milliseconds limit = std::chrono::seconds(5));
  Terminal& screen() { return terminal_; }
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }

 private:
  void Pump(int timeout_ms);
  pid_t pid_ = -1;
  int master_ = -1;
  Terminal terminal_;
  std::string output_;
  bool utf8_;
};

// The environment a run gets: faketime at `date`, sanitizer settings.
std::vector<std::string> RunEnvironment(const Run& run);

// In a forked child: runs the run's program in its folder with `env`, after
// `before_exec` when given. Never returns: 126 when the folder cannot be
// entered, 127 when the program cannot start.
[[noreturn]] void ExecIn(const Run& run, std::vector<std::string> env,
                         const std::function<void()>& before_exec = nullptr);

// Removes what libfaketime left in /dev/shm for processes killed since
// (a later process given the same pid could not start its clock).
void SweepFaketimeLeftovers();

}  // namespace e2e
