// The end-to-end harness: child processes on pipes or a pseudo-terminal,
// libfaketime for the date, libvterm for the screen.
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/text.h"

// Starts a program in a throwaway copy of a world, with a controlled environment, and hands its
// exit status and output back to a test. RunPiped and PtySession both fork and reach ExecIn
// through ExecChild, so folder, arguments and environment are set up in one place. RunPiped feeds
// all keys at once and collects raw bytes, which Screens can cut and render afterwards. PtySession
// feeds its Terminal as bytes arrive, but only inside its waiting calls, so a test must wait after
// sending keys to see their effect. A WorldCopy has to outlive the runs in its folder.
extern char** environ;

namespace e2e {
// This machine's multiarch folder (x86_64-linux-gnu), which the build gives.
#ifndef TRADEWYN_MULTIARCH
#define TRADEWYN_MULTIARCH ""
#endif

namespace fs = std::filesystem;

fs::path WorldSource(const std::string& name) {
  const fs::path root = TRADEWYN_SOURCE_DIR;
  return name == "default" ? root / "world" : root / "tests" / "fixtures" / name;
}

WorldCopy::WorldCopy(const std::string& world, const fs::path& parent) {
  std::string tmpl = (parent / "twy-e2e-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's in place, so tmpl holds the real folder
  // afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  // Only the top level is copied: subfolders and .md notes stay out, so neither turns up when a
  // test lists the folder.
  for (const auto& entry : fs::directory_iterator(WorldSource(world)))
    if (entry.is_regular_file() && entry.path().extension() != ".md")
      fs::copy_file(entry.path(), path_ / entry.path().filename());
}

WorldCopy::~WorldCopy() {
  // The error code keeps a failed removal from throwing out of the destructor, which would end the
  // whole test program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string ReadFile(const fs::path& path) {
  // Binary, here and in Write, so that tests can compare files byte for byte, line ends included.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FindStrace() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((fs::path(dir) / "strace").c_str(), X_OK) == 0)
      return (fs::path(dir) / "strace").string();
  return {};
}

std::string WorldCopy::Read(const std::string& name) const { return ReadFile(path_ / name); }

Run RunIn(const WorldCopy& world, std::vector<std::string> args, std::string program) {
  Run run;
  run.program = std::move(program);
  run.args = std::move(args);
  run.dir = world.path();
  return run;
}

void WorldCopy::Write(const std::string& name, const std::string& content) const {
  std::ofstream(path_ / name, std::ios::binary) << content;
}

std::vector<std::string> WorldCopy::Lines(const std::string& name) const {
  std::vector<std::string> lines;
  std::istringstream in(Read(name));
  std::string line;
  while (std::getline(in, line)) {
    // Splitting at LF leaves the CR of a CR LF file on each line: "a\r\n" gives "a". A last line
    // without a line end still counts.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

Terminal::Terminal(int rows, int cols) : vt_(vterm_new(rows, cols)), rows_(rows), cols_(cols) {
  vterm_set_utf8(vt_, 1);
  VTermScreen* screen = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen, 1);
}

Terminal::~Terminal() { vterm_free(vt_); }

void Terminal::Feed(const std::string& bytes) {
  // A lone LF moves down without returning, as on a real terminal.
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

std::string Terminal::Row(int r) const {
  VTermScreen* screen = vterm_obtain_screen(vt_);
  std::string out;
  for (int c = 0; c < cols_; ++c) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
    if (cell.width == 0) continue;
    // A cell never written holds 0 and reads as a blank, so gaps between texts keep their width.
    // Only a cell's first code point is taken; combining marks are dropped.
    base::AppendUtf8(cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]), out);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string> Terminal::Rows() const {
  std::vector<std::string> rows;
  for (int r = 0; r < rows_; ++r) rows.push_back(Row(r));
  return rows;
}

std::string Terminal::Text() const {
  std::vector<std::string> rows = Rows();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) text += (i ? "\n" : "") + rows[i];
  return text;
}

// Lowest byte first, two digits each: 0x01020304 gives "04030201". The ninth char is for the
// closing NUL.
std::string SeedBytes(std::uint32_t seed) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", seed & 0xFF, (seed >> 8) & 0xFF,
                (seed >> 16) & 0xFF, seed >> 24);
  return hex;
}

std::vector<std::string> RunEnvironment(const Run& run) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string var = *e;
    // The caller's own clock, preload and random settings are dropped, so that they cannot stand
    // beside the ones added below.
    if (var.rfind("FAKETIME", 0) == 0 || var.rfind("LD_PRELOAD=", 0) == 0 ||
        var.rfind("TWY_TEST_RANDOM=", 0) == 0)
      continue;
    env.push_back(var);
  }
  // "$LIB" is the loader's own multiarch folder, so every program of the
  // run (the game under qemu-user for another machine, a shell of this one
  // between) loads the libfaketime built for it; the same path for each
  // would make the other machine's loader refuse it with a line on
  // standard error.
  const std::string multiarch = "/usr/lib/" TRADEWYN_MULTIARCH "/faketime/libfaketime.so.1";
  std::string preload;
  if (fs::exists(multiarch)) {
    preload = "/usr/$LIB/faketime/libfaketime.so.1";
  } else if (fs::exists("/usr/lib/faketime/libfaketime.so.1")) {
    preload = "/usr/lib/faketime/libfaketime.so.1";
  }
  if (!run.random_bytes.empty()) {
    // LD_PRELOAD takes several libraries separated by blanks; the blank is added only when
    // libfaketime was found.
    preload += (preload.empty() ? "" : " ") + std::string(TRADEWYN_FIXED_RANDOM);
    env.push_back("TWY_TEST_RANDOM=" + run.random_bytes);
  }
  if (!preload.empty()) env.push_back("LD_PRELOAD=" + preload);
  // A frozen clock: every run of a test seeds the market day alike.
  env.push_back("FAKETIME=" + run.date);
  // Only the calendar clock stands still: the monotonic one runs on, so pauses and timeouts
  // measured by it still end.
  env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
  // AddressSanitizer refuses to start when a preloaded library comes before its runtime, unless
  // told not to check; the leak check is off, so a leak cannot change the exit status.
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
  env.push_back("TZ=UTC");
  for (const std::string& extra : run.extra_env) env.push_back(extra);
  return env;
}

void ExecIn(const Run& run, std::vector<std::string> env,
            const std::function<void()>& before_exec) {
  // Entered before the exec, so a relative program path is looked up from the run's folder.
  if (chdir(run.dir.c_str()) != 0) _exit(126);
  std::vector<char*> argv{const_cast<char*>(run.program.c_str())};
  for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // argv and envp only point into `run` and `env`, so neither may change from here until execve
  // has copied them.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Last before the exec, so that a limit set here does not hit the preparation above. Only the
  // parameter is called: run.before_exec counts only when the caller passes it, as ExecChild does.
  if (before_exec) before_exec();
  execve(run.program.c_str(), argv.data(), envp.data());
  // _exit, not exit: the child holds a copy of the test's exit handlers and unwritten stdio
  // buffers, which must not run or be flushed twice.
  _exit(127);
}

namespace {

[[noreturn]] void ExecChild(const Run& run) { ExecIn(run, RunEnvironment(run), run.before_exec); }

// Follows the shell's convention: exit code 3 gives 3, death by SIGKILL (9) gives 137.
int StatusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

using Clock = std::chrono::steady_clock;

}  // namespace

// libfaketime keeps a shared-memory object and a semaphore named for each
// process's pid in /dev/shm and removes them at exit; a killed program
// leaves them, and a later program given the same pid then fails to start
// its clock ("shm_open failed: File exists"). Those of dead processes go.
void SweepFaketimeLeftovers() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/dev/shm", error)) {
    const std::string name = entry.path().filename().string();
    std::string digits;
    for (const char* prefix : {"faketime_shm_", "sem.faketime_sem_"})
      if (name.rfind(prefix, 0) == 0) digits = name.substr(std::string(prefix).size());
    // Only a name that is all digits after the prefix counts as a pid: "faketime_shm_1234" gives
    // 1234, and anything else is left alone.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    // Signal 0 only asks whether the process exists. ESRCH alone means it is gone; EPERM means it
    // lives under another user, and its files stay.
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      fs::remove(entry.path(), error);
  }
}

Result RunPiped(const Run& run, const std::string& keys) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must not keep the write end of its own standard input, or it would never see the
    // end of input there.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    ExecChild(run);
  }
  // The parent drops the child's ends: while it held a write end itself, reading the output would
  // never come to an end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Writing to a program that has already ended must fail with EPIPE, not kill the test. The
  // setting stays for the rest of the test process.
  signal(SIGPIPE, SIG_IGN);
  // A blocking write of many keys could wait on a program that is itself waiting for its full
  // output pipe to be read.
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  Result result;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  if (keys.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  const auto started = Clock::now();
  const auto deadline = started + run.limit;
  bool kill_due = run.kill_after.has_value();
  const auto kill_at = started + run.kill_after.value_or(std::chrono::microseconds(0));
  bool out_open = true, err_open = true;
  // Runs until both outputs reach their end, not until the program exits, so bytes still in the
  // pipes at its exit are collected.
  while (out_open || err_open) {
    const auto now = Clock::now();
    if (now > deadline) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    if (kill_due && now >= kill_at) {
      // Still running: waitid finds no ended child and leaves a zombie be.
      siginfo_t ended{};
      const int options = WEXITED | WNOHANG | WNOWAIT;
      result.killed = waitid(P_PID, static_cast<id_t>(pid), &ended, options) == 0 &&
                      ended.si_pid == 0 && kill(pid, SIGKILL) == 0;
      kill_due = false;
    }
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    // poll skips a negative descriptor and reports nothing for it; in_fd becomes -1 in the same
    // way once all keys are written.
    fds[0].fd = out_open ? out_pipe[0] : -1;
    fds[1].fd = err_open ? err_pipe[0] : -1;
    // To the microsecond when a kill is due, so that it lands where drawn.
    auto wait = std::chrono::microseconds(100000);
    if (kill_due)
      wait = std::min(wait, std::chrono::duration_cast<std::chrono::microseconds>(kill_at - now));
    // The wait is at most 100000 us, so the nanoseconds stay below a full second as timespec
    // demands: 2500 us gives 2500000.
    const timespec timeout{0, static_cast<long>(std::max<long long>(wait.count(), 0) * 1000)};
    ppoll(fds, 3, &timeout, nullptr);
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      // A hang-up is read as well: what is left in the pipe comes first, then the 0 that marks its
      // end.
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.output : result.errors).append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        (i == 0 ? out_open : err_open) = false;
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR))) {
      ssize_t n = write(in_fd, keys.data() + written, keys.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // The program no longer reads its input: the remaining keys count as written, so the pipe is
      // closed below instead of being polled again.
      if (n < 0 && errno != EAGAIN) written = keys.size();
      if (written == keys.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  result.status = StatusOf(raw);
  // The status is tested too, for a kill that was not sent here, such as one strace injects into
  // the program.
  if (result.killed || result.timed_out || result.status == 128 + SIGKILL) SweepFaketimeLeftovers();
  return result;
}

// Text before the first clear is a screen of its own, and nothing between two clears gives none:
// "A", clear, clear, "B" gives two screens. The last piece is kept even when empty, so the result
// has at least one entry.
std::vector<std::string> Screens(const std::string& utf8_output, int rows, int cols) {
  std::vector<std::string> screens;
  const std::string clear = "\x1b[2J";
  std::size_t start = 0;
  for (;;) {
    std::size_t next = utf8_output.find(clear, start);
    std::string piece = utf8_output.substr(start, next == std::string::npos ? next : next - start);
    if (!piece.empty() || next == std::string::npos) {
      Terminal t(rows, cols);
      t.Feed(piece);
      screens.push_back(t.Text());
    }
    if (next == std::string::npos) break;
    start = next + clear.size();
  }
  return screens;
}

bool AnyScreenHas(const std::vector<std::string>& screens, const std::string& text) {
  for (const std::string& screen : screens)
    if (screen.find(text) != std::string::npos) return true;
  return false;
}

PtySession::PtySession(const Run& run, int rows, int cols) : terminal_(rows, cols) {
  utf8_ = false;
  for (const std::string& a : run.args)
    if (a == "--utf8") utf8_ = true;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The child gets the new terminal as its controlling terminal and standard streams, with the
  // size already set when it starts.
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) ExecChild(run);
}

PtySession::~PtySession() {
  // Wait and WaitReadingEvery set pid_ to -1 once they have collected the program; killing it
  // again could hit another process given the same pid.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

// Does one read at most, so callers loop. A timeout or a terminal closed at the other end adds
// nothing and is not reported.
void PtySession::Pump(int timeout_ms) {
  if (master_ < 0) return;
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return;
  char buf[65536];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return;
  std::string bytes(buf, static_cast<std::size_t>(n));
  output_ += bytes;
  // output_ keeps the bytes as the program sent them, while the screen gets them as UTF-8.
  terminal_.Feed(utf8_ ? bytes : base::Cp437ToUtf8(bytes));
}

// Looks at the screen before reading, so a text still showing from an earlier step matches at
// once. Rows are joined by line ends, so a text wrapped over two rows is not found.
bool PtySession::WaitFor(const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!terminal_.Contains(text)) {
    if (Clock::now() > deadline) return false;
    Pump(50);
  }
  return true;
}

void PtySession::Send(const std::string& keys) {
  if (master_ >= 0 && write(master_, keys.data(), keys.size()) < 0) return;
}

void PtySession::HangUp() {
  if (master_ >= 0) close(master_);
  // With -1, Pump and Send do nothing and the destructor does not close the descriptor a second
  // time.
  master_ = -1;
}

// Keeps reading while it waits, as a program blocked on a full terminal would never end. At the
// limit it returns -1 with the program still running and pid_ set; the destructor kills it.
int PtySession::Wait(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int raw = 0;
    pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      return StatusOf(raw);
    }
    if (Clock::now() > deadline) return -1;
    Pump(20);
  }
}

int PtySession::WaitReadingEvery(std::chrono::milliseconds period,
                                 std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int raw = 0;
    // Looked at before any reading, so output that arrived during the last pause is dropped once
    // the program has ended.
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      pid_ = -1;
      return StatusOf(raw);
    }
    if (Clock::now() > deadline) return -1;
    pollfd fd{master_, POLLIN, 0};
    while (master_ >= 0 && poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
      const std::size_t before = output_.size();
      Pump(0);
      // A hung-up terminal can stay readable while giving no bytes; without this the loop would
      // not end.
      if (output_.size() == before) break;
    }
    // poll without descriptors is a plain sleep: nothing is read during the period, so output
    // piles up in the terminal.
    poll(nullptr, 0, static_cast<int>(period.count()));
  }
}

std::vector<std::string> Fields(const std::string& line) {
  // Starts with one empty field, so an empty line gives one field and "a,,b," gives four: "a", "",
  // "b" and "".
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

}  // namespace e2e
