// What starting the program costs, and the most memory a whole call holds,
// each against a plain program run the same way in the same run.
//
// Start-up: the cpu time (user and system, from wait4) of `tradewyn6
// --version` against `cat /etc/hostname` (a program that opens and reads
// one small file), run in turn; the median of the pairs' ratios, with the
// shared objects the loader maps, its relocations and the files it looks
// for and does not find (strace).
// Peak RSS: a returning player's scripted call (a market day at logon,
// screens, a purchase, the files recorded) on the shipped world and on a
// world of 100 players, against `cat` of that call's output.
// A call's cpu: the same call on the world of 100 players, on the disk and
// on tmpfs, against `cat` of its output, run in turn.
//
// TRADEWYN_BENCH_PROGRAM names another build of tradewyn6 (an installed
// one); TRADEWYN_BENCH_PAIRS the number of pairs (30); TRADEWYN_BENCH_SMAPS
// a file to keep the mappings of the last call in, as it ends.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* Program() {
  const char* other = std::getenv("TRADEWYN_BENCH_PROGRAM");
  return other && *other ? other : TRADEWYN6;
}

int Pairs() {
  const char* n = std::getenv("TRADEWYN_BENCH_PAIRS");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 30;
}

struct Usage {
  int status = -1;
  double cpu_us = 0;
  long peak_kib = 0;
};

// Runs argv in `dir` with standard input, output and error on the named
// files; waits for it and takes its resource usage.
Usage Spawn(const std::vector<std::string>& args, const fs::path& dir, const std::string& in,
            const std::string& out, const std::vector<std::string>& extra_env = {}) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  posix_spawn_file_actions_addchdir_np(&files, dir.c_str());
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_text(extra_env);
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  Usage u;
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&files);
  if (failed != 0) return u;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return u;
  u.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  u.cpu_us = ru.ru_utime.tv_sec * 1e6 + ru.ru_utime.tv_usec + ru.ru_stime.tv_sec * 1e6 +
             ru.ru_stime.tv_usec;
  u.peak_kib = ru.ru_maxrss;
  return u;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The high-water mark of the resident memory of the program argv runs, read
// from its /proc status when it stops on its way out. (wait4's figure also
// holds the memory of the process that ran exec, here this benchmark's.)
Usage PeakOf(const std::vector<std::string>& args, const fs::path& dir, const std::string& in,
             const std::string& out, bool keep_maps = false) {
  Usage u;
  const pid_t pid = fork();
  if (pid < 0) return u;
  if (pid == 0) {
    const int i = open(in.c_str(), O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (i < 0 || o < 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0 || dup2(o, 2) < 0 ||
        chdir(dir.c_str()) != 0 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
      _exit(127);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  bool options_set = false;
  while (waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    int pass = 0;
    if (!options_set) {  // the stop after exec
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
      options_set = true;
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      std::ifstream proc("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(proc, line);)
        if (line.rfind("VmHWM:", 0) == 0) u.peak_kib = std::atol(line.c_str() + 6);
      // Where the memory is, mapping by mapping, for whoever looks into it.
      if (const char* keep = std::getenv("TRADEWYN_BENCH_SMAPS"); keep && *keep && keep_maps)
        std::ofstream(keep, std::ios::binary)
            << ReadFile("/proc/" + std::to_string(pid) + "/smaps");
    } else {
      pass = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass)));
  }
  u.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return u;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int CountLines(const std::string& text, const std::string& with, const std::string& without = "") {
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(with) != std::string::npos &&
        (without.empty() || line.find(without) == std::string::npos))
      ++n;
  return n;
}

// CPU times of pairs of runs, a program's and cat's, and their ratios.
struct CpuPairs {
  std::vector<double> program, cat, ratio;

  // Runs the i-th pair and keeps its times; false when either run failed.
  // Which runs first alternates, so neither always gets the warm cache.
  template <typename Program, typename Cat>
  bool Run(int i, Program run_program, Cat run_cat) {
    Usage p, c;
    if (i % 2) c = run_cat();
    p = run_program();
    if (i % 2 == 0) c = run_cat();
    if (p.status != 0 || c.status != 0) return false;
    program.push_back(p.cpu_us);
    cat.push_back(c.cpu_us);
    ratio.push_back(c.cpu_us > 0 ? p.cpu_us / c.cpu_us : 0);
    return true;
  }
};

class Scratch {
 public:
  explicit Scratch(const fs::path& parent = fs::temp_directory_path()) {
    std::string t = (parent / "tradewyn-start-XXXXXX").string();
    path_ = mkdtemp(t.data()) ? fs::path(t) : fs::path();
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void StartUp(benchmark::State& state) {
  Scratch scratch;
  const std::string out = (scratch.path() / "out").string();
  for (auto _ : state) {
    CpuPairs pairs;
    for (int i = 0; i < Pairs(); ++i) {
      const bool ran = pairs.Run(
          i, [&] { return Spawn({Program(), "--version"}, scratch.path(), "/dev/null", out); },
          [&] { return Spawn({"/bin/cat", "/etc/hostname"}, scratch.path(), "/dev/null", out); });
      if (!ran) {
        state.SkipWithError("tradewyn6 --version or cat failed");
        return;
      }
    }
    state.counters["program_cpu_us"] = Median(pairs.program);
    state.counters["cat_cpu_us"] = Median(pairs.cat);
    state.counters["ratio"] = Median(pairs.ratio);

    Spawn({Program()}, scratch.path(), "/dev/null", out, {"LD_TRACE_LOADED_OBJECTS=1"});
    state.counters["shared_objects"] = CountLines(ReadFile(out), "(0x", "linux-vdso");
    Spawn({Program(), "--version"}, scratch.path(), "/dev/null", out, {"LD_DEBUG=statistics"});
    // The first count is the start-up's, before main.
    const std::string stats = ReadFile(out);
    const auto at = stats.find("number of relocations:");
    state.counters["relocations"] =
        at == std::string::npos ? -1 : std::atof(stats.c_str() + at + 22);
    const auto traced = Spawn({"/usr/bin/strace", "-f", "-o", out, "-e",
                               "trace=open,openat,stat,newfstatat,access", Program(), "--version"},
                              scratch.path(), "/dev/null", "/dev/null");
    const std::string trace = ReadFile(out);
    state.counters["failing_lookups"] = traced.status == 0 ? CountLines(trace, "ENOENT") : -1;
    state.counters["iconv_opens"] = traced.status == 0 ? CountLines(trace, "gconv") : -1;
  }
}
BENCHMARK(StartUp)->Iterations(1)->Unit(benchmark::kMillisecond);

// The shipped world with `players` returning players in place of its
// empty player file; the caller is the first of them.
void MakeWorld(const fs::path& dir, int players) {
  fs::copy(fs::path(TRADEWYN_SOURCE_DIR) / "world", dir, fs::copy_options::recursive);
  if (players == 0) return;
  std::ofstream f(dir / "trduser.dat", std::ios::binary | std::ios::trunc);
  f << ' ' << players << " \r\n";
  for (int p = 0; p < players; ++p) {
    f << "Player " << char('A' + p / 26) << char('a' + p % 26) << "son," << 2500 + 37 * p
      << ",01-02-2027";
    for (int s = 0; s < 15; ++s) f << ',' << (s == p % 15 ? 10 + p : 0);
    f << "\r\n";
  }
}

// Position, top investors, buy five of stock 2, leave.
const char* const kCall = "\n\n\n\n\n1\n\n3\n\n9\n\n1\n2\n5\n\n4\nx\n";

void PeakRss(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  Scratch scratch;
  const fs::path world = scratch.path() / "world";
  const std::string keys = (scratch.path() / "keys").string();
  const std::string out = (scratch.path() / "out").string();
  std::ofstream(keys, std::ios::binary) << kCall;
  for (auto _ : state) {
    // The median of a few calls, each on a fresh copy: where the heap and
    // the libraries land moves the figure by a few pages.
    std::vector<double> calls, cats;
    for (int i = 0; i < 5; ++i) {
      fs::remove_all(world);
      MakeWorld(world, players);
      const std::vector<std::string> caller = {Program(), "-l",
                                               players ? "Player Aason" : "Jane Doe"};
      const Usage call = PeakOf(caller, world, keys, out, true);
      const Usage cat = PeakOf({"/bin/cat", out}, world, "/dev/null", "/dev/null");
      if (call.status != 0 || ReadFile(out).find("Recording changes") == std::string::npos) {
        state.SkipWithError("the scripted call did not end through the menu");
        return;
      }
      calls.push_back(static_cast<double>(call.peak_kib));
      cats.push_back(static_cast<double>(cat.peak_kib));
    }
    state.counters["call_peak_kib"] = Median(calls);
    state.counters["cat_peak_kib"] = Median(cats);
    state.counters["ratio"] = Median(cats) > 0 ? Median(calls) / Median(cats) : 0;
    state.counters["goal_kib"] = 4096;
  }
}
BENCHMARK(PeakRss)->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// A whole call's cpu against `cat` of what it wrote: the scripted call above
// (a market day at logon, screens, a purchase, the files recorded), by the
// first returning player of a world of 100 players (second Arg 100) or by a
// new player on the shipped world (0), on a fresh copy of the world each
// time, in the temporary folder (first Arg 0: $TMPDIR or /tmp, on this
// machine's disk) or on tmpfs (1: /dev/shm); `cat` of the call's output
// runs in turn with it. The median of the pairs' ratios. The copy is of a
// board in use: its lock file, empty commit record and log are there
// already, as after its first call.
void CallCpu(benchmark::State& state) {
  const bool memory = state.range(0) == 1;
  const int players = static_cast<int>(state.range(1));
  if (memory && !fs::is_directory("/dev/shm")) {
    state.SkipWithError("no /dev/shm");
    return;
  }
  Scratch scratch(memory ? fs::path("/dev/shm") : fs::temp_directory_path());
  const fs::path world = scratch.path() / "world";
  const std::string keys = (scratch.path() / "keys").string();
  const std::string out = (scratch.path() / "out").string();
  const std::string cat_out = (scratch.path() / "cat-out").string();
  std::ofstream(keys, std::ios::binary) << kCall;
  const std::vector<std::string> caller = {Program(), "-l", players ? "Player Aason" : "Jane Doe"};
  for (auto _ : state) {
    CpuPairs pairs;
    for (int i = 0; i < Pairs(); ++i) {
      fs::remove_all(world);
      MakeWorld(world, players);
      for (const char* kept : {"twy.lck", "twy.commit", "twy.log"})
        std::ofstream(world / kept, std::ios::binary);
      const bool ran = pairs.Run(
          i, [&] { return Spawn(caller, world, keys, out); },
          [&] { return Spawn({"/bin/cat", out}, scratch.path(), "/dev/null", cat_out); });
      if (!ran || ReadFile(out).find("Recording changes") == std::string::npos) {
        state.SkipWithError("the scripted call did not end through the menu");
        return;
      }
    }
    state.counters["call_cpu_us"] = Median(pairs.program);
    state.counters["cat_cpu_us"] = Median(pairs.cat);
    state.counters["ratio"] = Median(pairs.ratio);
    state.counters["goal"] = memory ? 1.25 : 1.4;
  }
}
BENCHMARK(CallCpu)->Args({0, 100})->Args({1, 100})->Args({0, 0})->Args({1, 0})->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
