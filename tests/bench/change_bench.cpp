// What a change of the data files costs and how nodes wait for the lock.
//
// A change is a trade's: the stock and player files written as one. It is
// timed on the disk of the folder the benchmark runs in (the build folder)
// and on a memory file system, with the syncs, new files and renames it
// asks for: settled at once (as the sysop's tool writes), and recorded only
// (as a call writes), with the settling at the end of each call of ten
// trades counted apart. Then 8 and 16 nodes (processes) take the data lock
// over and over, each holding it for a whole change as a call does
// (recovery, the reads, the recorded write, and at every tenth take the
// settling) and pausing 20-100 ms between takes, far quicker than
// a caller (8 nodes keep the lock busy about half the time, 16 nearly all);
// the waits are set against the median hold, with the lock calls made,
// on the disk and on tmpfs. A take of the free lock is timed alone.
//
//   change_bench [folder on disk] [changes]
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/data_lock.h"
#include "data/file_change.h"
#include "data/file_system.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kChangeFiles = {"stock.dat", "trduser.dat", "dayfile.dat",
                                               "news.dat"};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The real calls, counted.
class Counting final : public data::FileSystem {
 public:
  int syncs = 0, created = 0, renames = 0, removals = 0;

  int Open(const std::string& path, int flags, mode_t mode) override {
    struct stat status;
    if ((flags & O_CREAT) && lstat(path.c_str(), &status) != 0) ++created;
    return FileSystem::Open(path, flags, mode);
  }
  int Sync(int fd) override {
    ++syncs;
    return FileSystem::Sync(fd);
  }
  int DataSync(int fd) override {
    ++syncs;
    return FileSystem::DataSync(fd);
  }
  int Rename(const std::string& from, const std::string& to) override {
    ++renames;
    return FileSystem::Rename(from, to);
  }
  int Unlink(const std::string& path) override {
    ++removals;
    return FileSystem::Unlink(path);
  }
};

// A fresh game folder under `parent` holding the small world; removed with
// everything in it at the end.
class World {
 public:
  explicit World(const fs::path& parent) {
    path_ = parent / ("twy-bench-" + std::to_string(getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
    for (const auto& entry : fs::directory_iterator(fs::path(TRADEWYN_SOURCE_DIR) /
                                                    "tests/fixtures/small"))
      fs::copy_file(entry.path(), path_ / entry.path().filename());
    back_ = fs::current_path();
    fs::current_path(path_);
    stocks_ = ReadAll("stock.dat");
    players_ = ReadAll("trduser.dat");
  }
  ~World() {
    fs::current_path(back_);
    fs::remove_all(path_);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The `n`-th trade: both files, each a little different from the last.
  void Trade(data::FileSystem& files, int n, data::Durability durability) const {
    data::FileChange change(files);
    change.RecoveredBy(kChangeFiles);
    change.SetDurability(durability);
    change.Replace("stock.dat", stocks_ + std::string(static_cast<std::size_t>(n % 7), ' '));
    change.Replace("trduser.dat", players_ + std::string(static_cast<std::size_t>(n % 5), ' '));
    change.Commit();
  }

 private:
  fs::path path_, back_;
  std::string stocks_, players_;
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

constexpr int kTradesACall = 10;

void BenchChange(const char* where, const fs::path& parent, int changes,
                 data::Durability durability) {
  const bool recorded = durability == data::Durability::kRecorded;
  World world(parent);
  Counting counted;
  world.Trade(counted, 0, data::Durability::kSettled);  // the first may make the files it keeps
  counted.syncs = counted.created = counted.renames = counted.removals = 0;
  std::vector<double> ms, settle_ms;
  int settle_syncs = 0, settle_removals = 0;
  for (int n = 1; n <= changes; ++n) {
    const auto start = Clock::now();
    world.Trade(counted, n, durability);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (recorded && (n % kTradesACall == 0 || n == changes)) {
      const int before = counted.syncs, removals_before = counted.removals;
      const auto settle_start = Clock::now();
      data::SettleChanges(kChangeFiles, {}, counted);
      settle_ms.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - settle_start).count());
      settle_syncs += counted.syncs - before;
      // Recovery's look for an older version's leftovers (none here).
      settle_removals += counted.removals - removals_before;
    }
  }
  const int change_syncs = counted.syncs - settle_syncs;
  const double per = 1.0 / changes;
  std::printf(
      "%s change on %-26s %4.1f syncs, %3.1f new files, %3.1f renames, %3.1f removals a change; "
      "median %7.3f ms, p90 %7.3f ms\n",
      recorded ? "recorded" : "settled ", where, change_syncs * per, counted.created * per,
      counted.renames * per, (counted.removals - settle_removals) * per, Percentile(ms, 0.5),
      Percentile(ms, 0.9));
  if (recorded) {
    const double calls = static_cast<double>(settle_ms.size());
    std::printf(
        "  a call's end, settling %d trades: %4.1f syncs, median %7.3f ms; with it %4.2f syncs "
        "a trade\n",
        kTradesACall, settle_syncs / calls, Percentile(settle_ms, 0.5),
        counted.syncs * per);
  }
}

struct Take {
  double wait_ms = 0, hold_ms = 0;
  double asked_ms = 0, granted_ms = 0;  // on the clock all nodes share
  int attempts = 0;
  int index = 0;  // of this node's takes
};

double Now() {
  return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// One node: `takes` lock takes, each holding the lock for a whole change.
void RunNode(int node, int takes, int gate, int out) {
  char go;
  if (read(gate, &go, 1) < 0) _exit(2);
  std::mt19937 random(static_cast<unsigned>(node) * 7919u + 1u);
  std::uniform_int_distribution<int> pause_us(20000, 100000);
  std::vector<Take> results;
  const std::string stocks = ReadAll("stock.dat");
  for (int t = 0; t < takes; ++t) {
    data::DataLock lock("twy.lck");
    Take take;
    take.index = t;
    take.asked_ms = Now();
    if (!lock.Acquire(std::chrono::seconds(30))) _exit(3);
    take.granted_ms = Now();
    take.wait_ms = std::chrono::duration<double, std::milli>(lock.last_wait()).count();
    take.attempts = lock.last_attempts();

    const auto start = Clock::now();
    data::FinishChange(kChangeFiles);
    const std::string now_stocks = ReadAll("stock.dat");
    const std::string players = ReadAll("trduser.dat");
    (void)ReadAll("dayfile.dat");
    data::FileChange change;
    change.RecoveredBy(kChangeFiles);
    // As a call writes: recorded, and settled at its end (every tenth take).
    change.SetDurability(data::Durability::kRecorded);
    change.Replace("stock.dat", stocks + std::string(static_cast<std::size_t>(t % 7), ' '));
    change.Replace("trduser.dat", players.substr(0, players.size() - (t % 2)) + (t % 2 ? "" : " "));
    change.Commit();
    if ((t + 1) % kTradesACall == 0 || t + 1 == takes) data::SettleChanges(kChangeFiles);
    lock.Release();
    take.hold_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    results.push_back(take);
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
  }
  const auto bytes = static_cast<ssize_t>(results.size() * sizeof(Take));
  if (write(out, results.data(), static_cast<std::size_t>(bytes)) != bytes) _exit(4);
  _exit(0);
}

// A take and release of the lock when nobody else wants it, as a lone
// node makes it for each change.
void BenchFreeTake(const char* where, const fs::path& parent) {
  World world(parent);
  std::vector<double> us;
  int attempts = 0;
  for (int n = 0; n < 3000; ++n) {
    data::DataLock lock("twy.lck");
    const auto start = Clock::now();
    if (!lock.Acquire(std::chrono::seconds(0))) std::abort();
    lock.Release();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    attempts += lock.last_attempts();
  }
  std::printf("free lock on %-22s take and release median %.2f us, p90 %.2f us; %.1f lock "
              "calls a take\n",
              where, Percentile(us, 0.5), Percentile(us, 0.9), attempts / 3000.0);
}

void BenchNodes(const char* where, const fs::path& parent, int nodes, int takes) {
  World world(parent);
  int gate[2];
  if (pipe(gate) != 0) std::abort();
  std::vector<std::pair<pid_t, int>> children;
  for (int n = 0; n < nodes; ++n) {
    int out[2];
    if (pipe(out) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      close(out[0]);
      RunNode(n, takes, gate[0], out[1]);
    }
    close(out[1]);
    children.push_back({pid, out[0]});
  }
  close(gate[0]);
  const auto start = Clock::now();
  close(gate[1]);  // all start together
  std::vector<Take> all;
  for (const auto& [pid, out] : children) {
    std::vector<Take> got(static_cast<std::size_t>(takes));
    std::size_t have = 0;
    const std::size_t want = got.size() * sizeof(Take);
    char* into = reinterpret_cast<char*>(got.data());
    for (ssize_t n; have < want && (n = read(out, into + have, want - have)) > 0;)
      have += static_cast<std::size_t>(n);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out);
    if (have != want || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("node %d failed (status %d)\n", static_cast<int>(pid), status);
      continue;
    }
    all.insert(all.end(), got.begin(), got.end());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> waits, holds;
  long attempts = 0;
  for (const Take& take : all) {
    waits.push_back(take.wait_ms);
    holds.push_back(take.hold_ms);
    attempts += take.attempts;
  }
  const double hold = Percentile(holds, 0.5);
  const double longest = Percentile(waits, 1.0);
  // Fairness: how many takes of others were granted while one node waited
  // (with 8 nodes, a queue in order lets at most 7 go first).
  std::vector<double> grants;
  for (const Take& take : all) grants.push_back(take.granted_ms);
  std::sort(grants.begin(), grants.end());
  long most_ahead = 0;
  for (const Take& take : all) {
    const auto from = std::upper_bound(grants.begin(), grants.end(), take.asked_ms);
    const auto to = std::lower_bound(grants.begin(), grants.end(), take.granted_ms);
    most_ahead = std::max<long>(most_ahead, to > from ? to - from : 0);
  }
  // Past the start, where all nodes ask at once (the last in any order
  // waits for all the others, and which asked first is a matter of
  // microseconds): the longest wait, and the most takes that asked later
  // than one and were served before it.
  long most_overtaken = 0;
  double longest_later = 0;
  for (const Take& take : all) {
    if (take.index == 0) continue;
    long overtaken = 0;
    for (const Take& other : all)
      if (other.asked_ms > take.asked_ms && other.granted_ms < take.granted_ms) ++overtaken;
    most_overtaken = std::max(most_overtaken, overtaken);
    longest_later = std::max(longest_later, take.wait_ms);
  }
  std::printf(
      "%s %2d nodes: past the start longest wait %.2f ms = %.1f holds; at most %ld later "
      "takes served first\n",
      where, nodes, longest_later, hold > 0 ? longest_later / hold : 0.0, most_overtaken);
  std::printf(
      "%s %2d nodes x %d takes: hold median %.2f ms, longest %.1f ms; wait median %.2f ms, p90 "
      "%.2f ms, longest %.2f ms = %.1f holds, at most %ld takes served first; %ld lock calls "
      "(%.1f a take); %.0f takes/s\n",
      where, nodes, takes, hold, Percentile(holds, 1.0), Percentile(waits, 0.5), Percentile(waits, 0.9),
      longest, hold > 0 ? longest / hold : 0.0, most_ahead, attempts,
      all.empty() ? 0.0 : static_cast<double>(attempts) / static_cast<double>(all.size()),
      static_cast<double>(all.size()) / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path disk = fs::absolute(argc > 1 ? argv[1] : ".");
  const int changes = argc > 2 ? std::atoi(argv[2]) : 60;
  const fs::path memory = "/dev/shm";
  std::printf("disk folder: %s\n", disk.c_str());
  for (const data::Durability durability : {data::Durability::kSettled, data::Durability::kRecorded}) {
    BenchChange("disk (the folder above):", disk, changes, durability);
    if (fs::is_directory(memory)) BenchChange("tmpfs (/dev/shm):", memory, changes, durability);
  }
  BenchFreeTake("disk:", disk);
  if (fs::is_directory(memory)) BenchFreeTake("tmpfs:", memory);
  BenchNodes("disk: ", disk, 8, 60);
  BenchNodes("disk: ", disk, 16, 30);
  if (fs::is_directory(memory)) {
    BenchNodes("tmpfs:", memory, 8, 60);
    BenchNodes("tmpfs:", memory, 16, 30);
  }
  return 0;
}
