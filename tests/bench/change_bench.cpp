// What a change of the data files costs and how nodes wait for the lock.
//
// First whole calls of the game (in this process, through a scripted door)
// on a world of 100 players: 41 trades a call, each lock hold timed, each
// trade's against a yardstick run right after it in the same folder (a
// synced append of two rows, and SQLite's commit of two rows where it is
// built in), and the late trades of the call against the early ones; then
// 1, 8 and 16 nodes (processes) of such calls at once, 3 calls of 6 trades
// each, their waits for the lock against the median hold (a take's wait is
// from its open of the lock file to the flock that got it, its hold from
// there to its unlock), and the mean wait against what a queue in order
// makes of the share of its run a lone node holds the lock
// (TRADEWYN_BENCH_CALLS_ONLY=1 stops after them; TRADEWYN_BENCH_NODES=N
// runs only the lone node and N).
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
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "flow/start_up.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

#ifdef TRADEWYN_BENCH_SQLITE
#include <sqlite3.h>
#endif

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


// The yardsticks every trade is set against, run right after it in the
// same folder: what a database's commit of two rows asks of the disk, one
// append of the two rows to a file kept open and its sync; and, where
// SQLite is built in, its commit of the same two rows changed (WAL,
// synchronous=FULL).
class Yardstick {
 public:
  Yardstick() : fd_(open("yardstick.wal", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {
    if (fd_ < 0) std::abort();
#ifdef TRADEWYN_BENCH_SQLITE
    if (sqlite3_open("yardstick.db", &db_) != SQLITE_OK) std::abort();
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, row TEXT)");
    Exec("INSERT INTO t VALUES(1, ''), (2, '')");
#endif
  }
  ~Yardstick() {
    close(fd_);
    unlink("yardstick.wal");
#ifdef TRADEWYN_BENCH_SQLITE
    sqlite3_close(db_);
    for (const char* name : {"yardstick.db", "yardstick.db-wal", "yardstick.db-shm"}) unlink(name);
#endif
  }
  Yardstick(const Yardstick&) = delete;
  Yardstick& operator=(const Yardstick&) = delete;

  void Run() {
    static const std::string player = "Alice Smith,2495.25,01-05-2027,100,1,50,0,0,0,0,0,0,0,0,0,0,0,200";
    static const std::string stock = "Bravo Rail,BRV,10000,11,15,5,10,.25,10,9,8,7,6";
    const std::string rows = player + "\r\n" + stock + "\r\n";
    auto start = Clock::now();
    if (write(fd_, rows.data(), rows.size()) != static_cast<ssize_t>(rows.size()) ||
        fdatasync(fd_) != 0)
      std::abort();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
#ifdef TRADEWYN_BENCH_SQLITE
    start = Clock::now();
    Exec("BEGIN");
    Exec("UPDATE t SET row = '" + player + std::to_string(ms.size()) + "' WHERE id = 1");
    Exec("UPDATE t SET row = '" + stock + std::to_string(ms.size()) + "' WHERE id = 2");
    Exec("COMMIT");
    sqlite_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
#endif
  }
  std::vector<double> ms, sqlite_ms;

 private:
#ifdef TRADEWYN_BENCH_SQLITE
  void Exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  sqlite3* db_ = nullptr;
#endif
  int fd_;
};

// The real calls, with each hold of the data lock timed (from the lock
// file's open to its close) and the yardstick run after each hold that
// wrote a change (a sync of the commit record).
class TakeTimer final : public data::FileSystem {
 public:
  explicit TakeTimer(Yardstick& yardstick) : yardstick_(yardstick) {}
  struct Hold {
    double ms = 0;
    bool wrote = false;
  };
  std::vector<Hold> holds;

  int Open(const std::string& path, int flags, mode_t mode) override {
    const auto start = Clock::now();
    const int fd = FileSystem::Open(path, flags, mode);
    if (fd >= 0 && path.ends_with("lck")) {
      lock_ = fd;
      start_ = start;
      wrote_ = false;
    }
    if (fd >= 0 && path == data::kCommitRecord) record_ = fd;
    return fd;
  }
  int DataSync(int fd) override {
    if (fd == record_) wrote_ = true;
    return FileSystem::DataSync(fd);
  }
  int Close(int fd) override {
    const int rc = FileSystem::Close(fd);
    if (fd == record_) record_ = -1;
    if (fd == lock_) {
      lock_ = -1;
      holds.push_back({std::chrono::duration<double, std::milli>(Clock::now() - start_).count(),
                       wrote_});
      if (wrote_) yardstick_.Run();
    }
    return rc;
  }

 private:
  Yardstick& yardstick_;
  int lock_ = -1, record_ = -1;
  bool wrote_ = false;
  Clock::time_point start_;
};

// The small world with `players` players: its two, and more of the same
// kind after them.
void MakePlayers(int players) {
  std::ofstream f("trduser.dat", std::ios::binary | std::ios::trunc);
  f << ' ' << players << " \r\n";
  f << "Alice Smith,2500,01-03-2027,100,0,50,0,0,0,0,0,0,0,0,0,0,0,200\r\n";
  f << "Bob Jones,7500.5,01-02-2027,0,0,10,0,0,0,300,0,0,0,0,0,0,0,0\r\n";
  for (int p = 2; p < players; ++p) {
    f << "Player " << char('A' + p / 26) << char('a' + p % 26) << "son," << 2500 + 37 * p
      << ",01-02-2027";
    for (int s = 0; s < 15; ++s) f << ',' << (s == p % 15 ? 10 + p : 0);
    f << "\r\n";
  }
}

// One whole call of the game (in this process, through a scripted door):
// Alice logs on (a market day), opens the trading desk, buys and sells one
// share of Bravo Rail `trades` times in turn and leaves. Every hold of the
// lock is timed, the yardstick run after each that wrote.
struct CallTimes {
  std::vector<TakeTimer::Hold> holds;
  std::vector<double> trades_ms;  // the holds of the trades, in order
  std::vector<double> yardstick_ms, sqlite_ms;
  int completed = 0;
};

CallTimes TimeCall(const fs::path& parent, int players, int trades) {
  testing_support::TempDir dir(parent);
  dir.CopyFrom(fs::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small");
  MakePlayers(players);
  std::vector<std::string> keys = {"", "", "", "", "9", ""};
  for (int t = 0; t < trades; ++t)
    keys.insert(keys.end(), {t % 2 ? "2" : "1", "2", "1", ""});
  keys.insert(keys.end(), {"4", "x"});
  CallTimes times;
  Yardstick yardstick;
  TakeTimer timer(yardstick);
  {
    testing_support::TestGame t(keys);
    t.game.tablesInFiles = true;
    t.game.fileSystem = &timer;
    t.door.first_name = "Alice";
    t.door.last_name = "Smith";
    flow::RunCall(t.game);
    for (const std::string& line : t.door.AllTexts())
      if (line == "Transaction completed...") ++times.completed;
  }
  times.holds = timer.holds;
  // The trades are the last changes of the call: recording on the way out
  // finds nothing new to write.
  std::vector<double> writes;
  for (const TakeTimer::Hold& hold : timer.holds)
    if (hold.wrote) writes.push_back(hold.ms);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(trades), writes.size());
  times.trades_ms.assign(writes.end() - static_cast<std::ptrdiff_t>(n), writes.end());
  times.yardstick_ms = yardstick.ms;
  times.sqlite_ms = yardstick.sqlite_ms;
  return times;
}

std::vector<double> Slice(const std::vector<double>& v, std::size_t from, std::size_t to) {
  to = std::min(to, v.size());
  return from < to ? std::vector<double>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                         v.begin() + static_cast<std::ptrdiff_t>(to))
                   : std::vector<double>();
}

// Each take of the data lock by one node: how long it waited (from the lock
// file's open to the flock that got it) and held it (to its close), on the
// clock all nodes share.
struct NodeTake {
  double asked_ms = 0, granted_ms = 0, hold_ms = 0;
  int index = 0;  // of this node's takes
};

class NodeTimer final : public data::FileSystem {
 public:
  std::vector<NodeTake> takes;

  int Open(const std::string& path, int flags, mode_t mode) override {
    const double asked = Now();
    const int fd = FileSystem::Open(path, flags, mode);
    if (fd >= 0 && path.ends_with("lck")) {
      lock_ = fd;
      granted_ = held_ = false;
      take_ = {asked, 0, 0, static_cast<int>(takes.size())};
    }
    return fd;
  }
  // A lock got and given back at once (to one ahead in line) is no hold:
  // the hold is from the last grant to the letting go.
  int Flock(int fd, int operation) override {
    const bool letting_go = (operation & LOCK_UN) != 0;
    const double at = letting_go ? Now() : 0;
    const int rc = FileSystem::Flock(fd, operation);
    if (fd != lock_ || rc != 0) return rc;
    if (letting_go && granted_) {
      take_.hold_ms = at - take_.granted_ms;
      granted_ = false;
      held_ = true;
    } else if (!letting_go) {
      granted_ = true;
      take_.granted_ms = Now();
    }
    return rc;
  }
  int Close(int fd) override {
    const int rc = FileSystem::Close(fd);
    if (fd == lock_) {
      lock_ = -1;
      if (held_) takes.push_back(take_);
      held_ = false;
    }
    return rc;
  }

 private:
  static double Now() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
  }
  int lock_ = -1;
  bool granted_ = false, held_ = false;
  NodeTake take_;
};

// The `p`-th player's name as MakePlayers writes it (from the third on).
std::string PlayerName(int p) {
  return std::string("Player ") + char('A' + p / 26) + char('a' + p % 26) + "son";
}

// Child processes held at a gate: each child's pid and the read end of the
// pipe it writes its takes to.
struct Nodes {
  std::vector<std::pair<pid_t, int>> children;
  int open = -1;  // closing it lets every node start at once
};

// Forks `nodes` children; child n runs `run(n, gate, out)`, which ends it.
template <typename Run>
Nodes ForkNodes(int nodes, Run run) {
  Nodes forked;
  int gate[2];
  if (pipe(gate) != 0) std::abort();
  for (int n = 0; n < nodes; ++n) {
    int out[2];
    if (pipe(out) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      close(out[0]);
      run(n, gate[0], out[1]);
    }
    close(out[1]);
    forked.children.push_back({pid, out[0]});
  }
  close(gate[0]);
  forked.open = gate[1];
  return forked;
}

// One node of whole calls: `calls` calls of `trades` trades each, as the
// `player`-th player; its takes go to `out`.
void RunCallNode(int player, int calls, int trades, int gate, int out) {
  char go;
  if (read(gate, &go, 1) < 0) _exit(2);
  NodeTimer timer;
  int completed = 0;
  for (int c = 0; c < calls; ++c) {
    // Enough Enters for every pause before the menu (the menu takes a
    // blank line for none).
    std::vector<std::string> keys = {"", "", "", "", "", "", "9", ""};
    for (int t = 0; t < trades; ++t) keys.insert(keys.end(), {t % 2 ? "2" : "1", "2", "1", ""});
    keys.insert(keys.end(), {"4", "x"});
    testing_support::TestGame t(keys);
    t.game.tablesInFiles = true;
    t.game.fileSystem = &timer;
    t.door.first_name = "Player";
    t.door.last_name = PlayerName(player).substr(7);
    flow::RunCall(t.game);
    for (const std::string& line : t.door.AllTexts())
      if (line == "Transaction completed...") ++completed;
  }
  const auto bytes = static_cast<ssize_t>(timer.takes.size() * sizeof(NodeTake));
  if (write(out, &completed, sizeof completed) != sizeof completed ||
      write(out, timer.takes.data(), static_cast<std::size_t>(bytes)) != bytes)
    _exit(4);
  _exit(0);
}

// `nodes` nodes at once, each making 3 whole calls of 6 trades on the world
// of 100 players: the waits for the lock, in holds (the median hold).
// A node alone holds the lock for a share `lone_busy` of its run. With no
// pause between calls, `nodes` such nodes need the lock for more than the
// whole run once nodes * lone_busy > 1, and a queue in order then makes a
// take wait, on the mean, about nodes - 1 / lone_busy mean holds: each node
// waits out every other node's holds less the time it spends away from
// the lock itself. Returns the share of the run the lock was held.
double BenchCallNodes(const char* where, const fs::path& parent, int nodes, double lone_busy = 0) {
  constexpr int kCalls = 3, kTrades = 6;
  testing_support::TempDir dir(parent);
  dir.CopyFrom(fs::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small");
  MakePlayers(100);
  const Nodes forked = ForkNodes(nodes, [](int n, int gate, int out) {
    RunCallNode(2 + n, kCalls, kTrades, gate, out);
  });
  close(forked.open);
  std::vector<NodeTake> all;
  int completed = 0;
  for (const auto& [pid, out] : forked.children) {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() < sizeof(int)) {
      std::printf("node %d failed (status %d)\n", static_cast<int>(pid), status);
      continue;
    }
    int done = 0;
    std::memcpy(&done, bytes.data(), sizeof done);
    completed += done;
    const std::size_t count = (bytes.size() - sizeof(int)) / sizeof(NodeTake);
    std::vector<NodeTake> takes(count);
    std::memcpy(takes.data(), bytes.data() + sizeof(int), count * sizeof(NodeTake));
    all.insert(all.end(), takes.begin(), takes.end());
  }
  std::vector<double> holds, waits, later_waits;
  double busy = 0, first = 1e300, last = 0;
  for (const NodeTake& take : all) {
    holds.push_back(take.hold_ms);
    waits.push_back(take.granted_ms - take.asked_ms);
    if (take.index > 0) later_waits.push_back(take.granted_ms - take.asked_ms);
    busy += take.hold_ms;
    first = std::min(first, take.asked_ms);
    last = std::max(last, take.granted_ms + take.hold_ms);
  }
  const double hold = Percentile(holds, 0.5);
  const auto in_holds = [hold](double ms) { return hold > 0 ? ms / hold : 0.0; };
  std::printf(
      "%s %2d nodes of whole calls (%d x %d trades, 100 players; %d of %d completed): %.1f takes "
      "a call, hold median %.3f ms, the lock held %.0f%% of the run; wait median %.1f holds, "
      "longest %.1f holds (past each node's first take %.1f)\n",
      where, nodes, kCalls, kTrades, completed, nodes * kCalls * kTrades,
      static_cast<double>(all.size()) / (nodes * kCalls), hold,
      last > first ? 100 * busy / (last - first) : 0.0, in_holds(Percentile(waits, 0.5)),
      in_holds(Percentile(waits, 1.0)), in_holds(Percentile(later_waits, 1.0)));
  std::printf("  holds p90 %.3f ms, longest %.3f ms; waits p90 %.3f ms, longest %.3f ms\n",
              Percentile(holds, 0.9), Percentile(holds, 1.0), Percentile(waits, 0.9),
              Percentile(waits, 1.0));
  double wait_sum = 0;
  for (const double w : waits) wait_sum += w;
  const double mean_hold = holds.empty() ? 0 : busy / static_cast<double>(holds.size());
  const double mean_wait = waits.empty() ? 0 : wait_sum / static_cast<double>(waits.size());
  if (lone_busy > 0 && mean_hold > 0)
    std::printf(
        "  wait mean %.1f mean holds (%.3f ms); a queue in order, from a lone node's "
        "%.0f%%: %.1f\n",
        mean_wait / mean_hold, mean_hold, 100 * lone_busy, std::max(0.0, nodes - 1 / lone_busy));
  return last > first ? busy / (last - first) : 0.0;
}

// A trade against the yardstick, and the trades late in a long call
// against the early ones: `calls` calls of 41 trades with 100 players.
void BenchCalls(const char* where, const fs::path& parent, int calls) {
  constexpr int kTrades = 41;
  std::vector<double> ratios, early, late, trade, stick, sqlite, sqlite_ratios;
  int takes = 0, writes = 0, completed = 0;
  for (int c = 0; c < calls; ++c) {
    const CallTimes times = TimeCall(parent, 100, kTrades);
    completed += times.completed;
    takes += static_cast<int>(times.holds.size());
    for (const TakeTimer::Hold& hold : times.holds) writes += hold.wrote;
    // Each trade's hold against the yardstick run right after it.
    const std::size_t skip = times.yardstick_ms.size() - times.trades_ms.size();
    for (std::size_t i = 0; i < times.trades_ms.size(); ++i) {
      const double y = times.yardstick_ms[skip + i];
      trade.push_back(times.trades_ms[i]);
      stick.push_back(y);
      if (y > 0) ratios.push_back(times.trades_ms[i] / y);
      if (times.sqlite_ms.empty()) continue;
      const double q = times.sqlite_ms[skip + i];
      sqlite.push_back(q);
      if (q > 0) sqlite_ratios.push_back(times.trades_ms[i] / q);
    }
    const std::vector<double> e = Slice(times.trades_ms, 1, 11), l = Slice(times.trades_ms, 11, 41);
    early.insert(early.end(), e.begin(), e.end());
    late.insert(late.end(), l.begin(), l.end());
  }
  std::printf(
      "%s a call of %d trades, 100 players (%d of %d completed): %.1f lock takes a call, %.1f "
      "writing\n",
      where, kTrades, completed, kTrades * calls, static_cast<double>(takes) / calls,
      static_cast<double>(writes) / calls);
  std::printf(
      "  a trade's hold median %.3f ms against the yardstick (a synced append of two rows) "
      "%.3f ms: ratio median %.2f\n",
      Percentile(trade, 0.5), Percentile(stick, 0.5), Percentile(ratios, 0.5));
  if (!sqlite.empty())
    std::printf("  against SQLite's commit of the two rows (WAL, synchronous=FULL) %.3f ms: ratio "
                "median %.2f\n",
                Percentile(sqlite, 0.5), Percentile(sqlite_ratios, 0.5));
  const double e = Percentile(early, 0.5), l = Percentile(late, 0.5);
  std::printf("  trades 2-11 median %.3f ms, 12-41 median %.3f ms: %.2fx\n", e, l,
              e > 0 ? l / e : 0.0);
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
  const Nodes forked =
      ForkNodes(nodes, [takes](int n, int gate, int out) { RunNode(n, takes, gate, out); });
  const auto start = Clock::now();
  close(forked.open);  // all start together
  std::vector<Take> all;
  for (const auto& [pid, out] : forked.children) {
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
  const char* only_nodes = std::getenv("TRADEWYN_BENCH_NODES");
  if (!only_nodes) {
    BenchCalls("disk: ", disk, 5);
    if (fs::is_directory(memory)) BenchCalls("tmpfs:", memory, 5);
  }
  std::vector<int> node_counts = {8, 16};
  if (only_nodes) node_counts = {std::atoi(only_nodes)};
  // A lone node first: the share of its run it holds the lock for.
  const double lone_disk = BenchCallNodes("disk: ", disk, 1);
  const double lone_memory = fs::is_directory(memory) ? BenchCallNodes("tmpfs:", memory, 1) : 0;
  for (const int nodes : node_counts) {
    if (nodes == 1) continue;
    BenchCallNodes("disk: ", disk, nodes, lone_disk);
    if (fs::is_directory(memory)) BenchCallNodes("tmpfs:", memory, nodes, lone_memory);
  }
  if (std::getenv("TRADEWYN_BENCH_CALLS_ONLY")) return 0;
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
