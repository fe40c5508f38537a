// A program killed in the middle of a call, or one whose writes fail part
// way: what it finished is on disk, and after recovery the three data files
// are always a set that an uncut call passes through, byte for byte.
//
// The sets an uncut call passes through are found with strace: killing the
// program as it is about to empty the commit record of its K-th change
// leaves that change carried out but not tidied; recovery then gives the
// files exactly as after change K. The short versions run in CI;
// TRADEWYN_LONG_TESTS=1 kills a few hundred times and at every rename,
// sync and removal of the call.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "data/file_change.h"
#include "data/number_text.h"
#include "tests/e2e/harness.h"
#include "tests/support/long_tests.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using testing_support::LongTests;

constexpr std::array<const char*, 3> kDataFiles = {"stock.dat", "trduser.dat", "dayfile.dat"};
using FileSet = std::array<std::string, 3>;

// Where the runs that only find or compare contents go: a memory file system
// when there is one, as syncing there costs nothing. The kills at random
// moments run on the disk, where a change's write takes the time it takes
// on a board.
fs::path MemoryFolder() {
  const fs::path shm = "/dev/shm";
  std::error_code ec;
  if (fs::is_directory(shm, ec) && access(shm.c_str(), W_OK) == 0) return shm;
  return fs::temp_directory_path();
}

FileSet ReadSet(const e2e::WorldCopy& world) {
  FileSet set;
  for (std::size_t i = 0; i < kDataFiles.size(); ++i) set[i] = world.Read(kDataFiles[i]);
  return set;
}

// Runs the game's own recovery in the world's folder, as the next call
// would before it reads anything.
void Recover(const e2e::WorldCopy& world) {
  const fs::path back = fs::current_path();
  fs::current_path(world.path());
  try {
    data::FinishChange({kDataFiles.begin(), kDataFiles.end()});
  } catch (...) {
    fs::current_path(back);
    throw;
  }
  fs::current_path(back);
}

// What lies in the folder besides the world's files and the door's own
// (the commit record, when it holds nothing to finish: empty, or a log
// whose files hold it).
std::vector<std::string> Leftovers(const e2e::WorldCopy& world) {
  static const std::set<std::string> kExpected = {"stock.dat", "trduser.dat", "dayfile.dat",
                                                  "news.dat",  "twy.log",     "twy.lck"};
  std::vector<std::string> extra;
  // The record names its files as the game does, from the folder.
  const fs::path back = fs::current_path();
  fs::current_path(world.path());
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name == data::kCommitRecord && entry.is_regular_file() && !data::ChangeWaiting(name))
      continue;
    if (!kExpected.count(name)) extra.push_back(name);
  }
  fs::current_path(back);
  return extra;
}

// Every stock's shares held against the sum of the players' holdings; the
// stocks that differ, or nothing.
std::string UnbalancedStocks(const e2e::WorldCopy& world) {
  const std::vector<std::string> stocks = world.Lines("stock.dat");
  const std::vector<std::string> players = world.Lines("trduser.dat");
  std::string problems;
  for (std::size_t s = 0; s < stocks.size(); ++s) {
    double sum = 0;
    for (std::size_t r = 1; r < players.size(); ++r)
      sum += data::ValueOf(e2e::Fields(players[r]).at(3 + s));
    const double held = data::ValueOf(e2e::Fields(stocks[s]).at(3));
    if (held != sum)
      problems += "stock " + std::to_string(s + 1) + ": held " + std::to_string(held) +
                  ", holdings " + std::to_string(sum) + "\n";
  }
  return problems;
}

bool RecordLeft(const e2e::WorldCopy& world) {
  const fs::path back = fs::current_path();
  fs::current_path(world.path());
  const bool left = data::ChangeWaiting();
  fs::current_path(back);
  return left;
}

// The scripted call: Alice, who holds shares, calls on a new date, so the
// market day runs (seeded by the frozen time of day) and a dividend may pay
// her; she buys, sells, orders more than there is (the price rises), orders
// more than she can pay and leaves. Every run of it writes the same files.
// (No paid advice: the broker's dialling is a pause of most of a second,
// where random kills would land for nothing.)
const std::string kCaller = "Alice Smith";
const std::string kTradingKeys =
    "\n\n\n\n\n"       // title, welcome back, a dividend, top investors, a spare
    "9\n\n"            // trading desk and its financial position
    "1\n2\n10\n\n"     // buy 10 Bravo Rail
    "2\n3\n20\n\n"     // sell 20 Charlie Software
    "1\n4\n20000\n\n"  // more Delta Oil than there is
    "1\n15\n3000\n\n"  // more Oscar Motors than she can pay for
    "4\n"              // main menu
    "x\n";
const std::string kToMenuKeys = "\n\n\n\n\nx\n";

e2e::Run CallRun(const e2e::WorldCopy& world, const std::string& program = e2e::kProgram6) {
  e2e::Run run = e2e::RunIn(world, {"-l", kCaller, "--ascii"}, program);
  // At this time of day the market day splits Oscar Motors and the
  // dividend draw pays Alice for her (doubled) Oscar Motors shares.
  run.date = "2027-01-05 10:00:56";
  return run;
}

// strace around the call, killing it at the `when`-th call of `syscalls`
// (on `path` only, when given: a whole path, as a descriptor's is); only
// tracing them when `when` is 0.
e2e::Run StracedRun(const e2e::WorldCopy& world, const std::string& strace,
                    const std::string& syscalls, const std::string& path, int when,
                    const fs::path& trace) {
  e2e::Run run = CallRun(world);
  std::vector<std::string> args = {"-f", "-qq", "-o", trace.string(), "-e", "trace=" + syscalls};
  if (!path.empty()) args.insert(args.end(), {"-P", path});
  if (when > 0)
    args.insert(args.end(),
                {"-e", "inject=" + syscalls + ":signal=KILL:when=" + std::to_string(when)});
  args.insert(args.end(), {"--", run.program});
  args.insert(args.end(), run.args.begin(), run.args.end());
  run.program = strace;
  run.args = args;
  return run;
}

// The traced calls of a trace: one line each, without strace's lines of the
// kill itself (one per thread: a program run under qemu-user has more), and
// a call that another thread's line split ("<unfinished ...>", then
// "<... unlinkat resumed>") joined again.
std::vector<std::string> TracedCalls(const std::string& trace) {
  const std::string unfinished = " <unfinished ...>";
  const std::string resumed = " resumed>";
  std::vector<std::string> calls;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.find(" +++ ") != std::string::npos) continue;
    const std::size_t cont = line.find(resumed);
    if (cont != std::string::npos && line.find("<... ") != std::string::npos) {
      for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
        const std::size_t cut = call->find(unfinished);
        if (cut == std::string::npos) continue;
        *call = call->substr(0, cut) + line.substr(cont + resumed.size());
        break;
      }
      continue;
    }
    calls.push_back(line);
  }
  return calls;
}

// The trace ends with the record's sync stopped by the kill: a change's
// commit point, its one sync of the record (or the sync of its emptying at
// the call's end). The record is written by then, and a kill loses nothing
// written, so the change stands.
bool KilledAtRecordSync(const std::string& trace) {
  const std::vector<std::string> calls = TracedCalls(trace);
  if (calls.empty() || trace.find("+++ killed by SIGKILL +++") == std::string::npos) return false;
  const std::string& last_call = calls.back();
  return last_call.find("fdatasync(") != std::string::npos && last_call.size() >= 3 &&
         last_call.compare(last_call.size() - 3, 3, "= ?") == 0;
}

// The sets the scripted call passes through: [0] before it, [K] after its
// K-th change.
struct Passage {
  std::vector<FileSet> sets;
  std::string strace;
  std::string skip_reason;
};

Passage EnumerateSets() {
  Passage passage;
  passage.strace = e2e::FindStrace();
  if (passage.strace.empty()) {
    passage.skip_reason = "strace is not installed (scripts/test.sh installs it)";
    return passage;
  }
  {
    e2e::WorldCopy world("small", MemoryFolder());
    e2e::Run probe;
    probe.program = passage.strace;
    probe.args = {"-qq", "-e", "trace=none", "/bin/true"};
    probe.dir = world.path();
    if (e2e::RunPiped(probe, "").status != 0) {
      passage.skip_reason = "strace cannot trace here (ptrace not permitted)";
      return passage;
    }
    passage.sets.push_back(ReadSet(world));
  }
  for (int k = 1; k < 100; ++k) {
    e2e::WorldCopy world("small", MemoryFolder());
    const fs::path trace =
        world.path().parent_path() / (world.path().filename().string() + ".trace");
    const e2e::Result result = e2e::RunPiped(
        StracedRun(world, passage.strace, "fdatasync",
                   (fs::absolute(world.path()) / data::kCommitRecord).string(), k, trace),
        kTradingKeys);
    const std::string log = e2e::ReadFile(trace);
    fs::remove(trace);
    EXPECT_FALSE(result.timed_out);
    if (result.status == 0) {
      // The call ended before a K-th change: its files are those of the last.
      EXPECT_EQ(ReadSet(world), passage.sets.back()) << "the uncut run ends elsewhere";
      break;
    }
    // Only the commit record's sync is counted and stopped.
    EXPECT_EQ(result.status, 128 + SIGKILL) << result.errors;
    EXPECT_TRUE(KilledAtRecordSync(log)) << log;
    EXPECT_EQ(TracedCalls(log).size(), static_cast<std::size_t>(k)) << log;
    Recover(world);
    // The record's sync at the call's end makes its emptying durable: no
    // change of the files.
    if (ReadSet(world) != passage.sets.back()) passage.sets.push_back(ReadSet(world));
  }
  return passage;
}

std::optional<std::size_t> SetIndex(const Passage& passage, const FileSet& set) {
  for (std::size_t k = 0; k < passage.sets.size(); ++k)
    if (passage.sets[k] == set) return k;
  return std::nullopt;
}

struct KillFigures {
  int kills = 0, old_sets = 0, new_sets = 0, mixed_sets = 0;
  int mid_change = 0;                 // kills that left a commit record or new files behind
  std::map<std::size_t, int> by_set;  // kills that left set K
};

// Recovers a killed call's folder and sorts its files into old, new or mixed.
void Settle(const e2e::WorldCopy& world, const Passage& passage, KillFigures& figures,
            const std::string& what) {
  ++figures.kills;
  if (RecordLeft(world)) ++figures.mid_change;
  Recover(world);
  EXPECT_TRUE(Leftovers(world).empty()) << what << ": " << Leftovers(world).front();
  EXPECT_EQ(UnbalancedStocks(world), "") << what;
  const std::optional<std::size_t> k = SetIndex(passage, ReadSet(world));
  if (!k) {
    ++figures.mixed_sets;
    ADD_FAILURE() << what << ": the files are no set the call passes through\n"
                  << world.Read("stock.dat") << world.Read("trduser.dat");
  } else if (*k == 0) {
    ++figures.by_set[0];
    ++figures.old_sets;
  } else {
    ++figures.by_set[*k];
    ++figures.new_sets;
  }
}

// A call after the kill reaches the main menu and leaves normally.
void ExpectNextCallReachesMenu(const e2e::WorldCopy& world, const std::string& what) {
  const e2e::Result next = e2e::RunPiped(CallRun(world), kToMenuKeys);
  EXPECT_EQ(next.status, 0) << what << "\n" << next.output << next.errors;
  EXPECT_NE(next.output.find("TRADEWYN:  Main Menu"), std::string::npos) << what;
}

void Report(const char* name, const KillFigures& f, std::size_t sets) {
  std::string spread;
  for (const auto& [k, count] : f.by_set)
    spread += " S" + std::to_string(k) + ":" + std::to_string(count);
  std::printf("%s: %d kills over %zu sets: old %d, new %d, mixed %d (%d mid-change; by set%s)\n",
              name, f.kills, sets, f.old_sets, f.new_sets, f.mixed_sets, f.mid_change,
              spread.c_str());
}

// ---------------------------------------------------------------------------

class KillAfterPurchase : public ::testing::TestWithParam<const char*> {};

TEST_P(KillAfterPurchase, PurchaseSeenCompletedIsInTheFilesAfterSigkill) {
  e2e::WorldCopy world("small");
  e2e::Run run = e2e::RunIn(world, {"-l", "Dana Scully"}, GetParam());
  run.date = "2027-01-04 10:00:00";  // the world's market date: no market day
  {
    e2e::PtySession call(run);
    std::string stuck;
    ASSERT_TRUE(e2e::EnrolToMenu(call, &stuck)) << stuck;
    call.Send("9\r");
    ASSERT_TRUE(call.WaitFor("Press [ENTER] to continue...")) << call.screen().Text();
    call.Send("\r");
    ASSERT_TRUE(call.WaitFor("Your Choice:")) << call.screen().Text();
    call.Send("1\r");
    ASSERT_TRUE(call.WaitFor("Purchase which stock")) << call.screen().Text();
    call.Send("2\r");
    ASSERT_TRUE(call.WaitFor("How many stocks do you wish to purchase?")) << call.screen().Text();
    call.Send("10\r");
    ASSERT_TRUE(call.WaitFor("Transaction completed...")) << call.screen().Text();
    // As WWIV does when the caller hangs up: no chance to record anything.
    ASSERT_EQ(kill(call.pid(), SIGKILL), 0);
    EXPECT_EQ(call.Wait(), 128 + SIGKILL);
  }
  EXPECT_TRUE(Leftovers(world).empty());
  const std::vector<std::string> players = world.Lines("trduser.dat");
  ASSERT_EQ(players.size(), 4u);
  EXPECT_EQ(players[0], " 3 ");
  const auto dana = std::find_if(players.begin(), players.end(), [](const std::string& row) {
    return row.rfind("Dana Scully,", 0) == 0;
  });
  ASSERT_NE(dana, players.end()) << world.Read("trduser.dat");
  // 5000 - 10 x 10 - 5% commission; 10 shares of stock 2, no others.
  EXPECT_EQ(*dana, "Dana Scully, 4895,01-04-2027,0,10,0,0,0,0,0,0,0,0,0,0,0,0,0");
  const std::vector<std::string> stocks = world.Lines("stock.dat");
  ASSERT_EQ(stocks.size(), 15u);
  EXPECT_EQ(stocks[1], "Bravo Rail,BRV,10000,10,15,5,1,.25,10,9,8,7,6");
  EXPECT_EQ(UnbalancedStocks(world), "");

  run.args = {"-l", "Dana Scully", "--ascii"};
  const e2e::Result next = e2e::RunPiped(run, "\n\n\n\n1\n\nx\n");
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_NE(next.output.find("Welcome back, Dana.  You last called on 01-04-2027"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, KillAfterPurchase,
                         ::testing::Values(e2e::kProgram5, e2e::kProgram6), [](const auto& param) {
                           return std::string(param.index == 0 ? "tradewyn5" : "tradewyn6");
                         });

// ---------------------------------------------------------------------------

TEST(CrashTest, SigkillAtRandomMomentsLeavesTheOldOrANewSetNeverAMix) {
  const Passage passage = EnumerateSets();
  if (!passage.skip_reason.empty()) GTEST_SKIP() << passage.skip_reason;
  // Logon with the market day, the dividend, purchase, sale, the failed
  // order's price rise; recording finds the files as they stand and writes
  // nothing.
  ASSERT_EQ(passage.sets.size(), 6u) << "the call makes other changes than scripted";

  // How long an uncut call takes, to draw kill moments over the whole call.
  std::vector<double> durations;
  for (int i = 0; i < 2; ++i) {
    e2e::WorldCopy world("small");
    const auto start = Clock::now();
    const e2e::Result uncut = e2e::RunPiped(CallRun(world), kTradingKeys);
    durations.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    ASSERT_EQ(uncut.status, 0) << uncut.output << uncut.errors;
    EXPECT_NE(uncut.output.find("This amounts to a paycheque to you of $332.00"),
              std::string::npos);
    EXPECT_EQ(ReadSet(world), passage.sets.back());
  }
  const double longest = *std::max_element(durations.begin(), durations.end());

  const int kills = LongTests() ? 400 : 30;
  std::mt19937 random(90210);
  std::uniform_real_distribution<double> moment(0, longest);
  KillFigures figures;
  // A loaded machine runs some calls faster than the uncut ones it timed,
  // so that they end before their kill: draw until enough were killed.
  for (int tries = 0; figures.kills < kills && tries < kills * 20; ++tries) {
    e2e::WorldCopy world("small");
    e2e::Run run = CallRun(world);
    run.kill_after = std::chrono::microseconds(static_cast<long long>(moment(random)));
    const e2e::Result result = e2e::RunPiped(run, kTradingKeys);
    if (!result.killed) continue;  // it ended first
    const std::string what = "kill after " + std::to_string(run.kill_after->count()) + " us";
    Settle(world, passage, figures, what);
    // Every fifth call after a kill (all in the long run) must get on.
    if (LongTests() || figures.kills % 5 == 0) ExpectNextCallReachesMenu(world, what);
  }
  EXPECT_EQ(figures.kills, kills);
  EXPECT_EQ(figures.mixed_sets, 0);
  Report("random kills", figures, passage.sets.size());
}

TEST(CrashTest, SigkillAtEveryRenameSyncAndRemovalLeavesTheOldOrANewSet) {
  const Passage passage = EnumerateSets();
  if (!passage.skip_reason.empty()) GTEST_SKIP() << passage.skip_reason;
  // Every step of a change's write: the commit point (the record's sync),
  // each file rewritten and made durable, the record's emptying, and
  // recovery's removals. CI tries a seeded sample;
  // the long run every one.
  struct Point {
    std::string syscalls;
    int when;
  };
  // One call each: strace counts `when` for each call on its own.
  const std::vector<std::string> families = {"fsync",     "fdatasync", "rename", "renameat",
                                             "renameat2", "unlink",    "unlinkat", "ftruncate"};
  std::vector<Point> points;
  {
    e2e::WorldCopy world("small", MemoryFolder());
    const fs::path trace =
        world.path().parent_path() / (world.path().filename().string() + ".trace");
    std::string all;
    for (const std::string& family : families) all += (all.empty() ? "" : ",") + family;
    e2e::Run run = StracedRun(world, passage.strace, all, "", 0, trace);
    ASSERT_EQ(e2e::RunPiped(run, kTradingKeys).status, 0);
    std::istringstream lines(e2e::ReadFile(trace));
    fs::remove(trace);
    std::vector<int> counts(families.size(), 0);
    for (std::string line; std::getline(lines, line);) {
      for (std::size_t f = 0; f < families.size(); ++f) {
        std::istringstream names(families[f]);
        for (std::string name; std::getline(names, name, ',');)
          if (line.find(" " + name + "(") != std::string::npos) ++counts[f];
      }
    }
    for (std::size_t f = 0; f < families.size(); ++f)
      for (int when = 1; when <= counts[f]; ++when) points.push_back({families[f], when});
  }
  const std::size_t all_points = points.size();
  if (!LongTests()) {
    std::mt19937 random(4711);
    std::shuffle(points.begin(), points.end(), random);
    points.resize(std::min<std::size_t>(points.size(), 12));
  }
  KillFigures figures;
  for (const Point& point : points) {
    e2e::WorldCopy world("small", MemoryFolder());
    const fs::path trace =
        world.path().parent_path() / (world.path().filename().string() + ".trace");
    const e2e::Result result = e2e::RunPiped(
        StracedRun(world, passage.strace, point.syscalls, "", point.when, trace), kTradingKeys);
    fs::remove(trace);
    const std::string what = point.syscalls + " #" + std::to_string(point.when);
    EXPECT_EQ(result.status, 128 + SIGKILL) << what << result.errors;
    Settle(world, passage, figures, what);
  }
  EXPECT_EQ(figures.mixed_sets, 0);
  EXPECT_EQ(figures.kills, static_cast<int>(points.size()));
  Report("kills at write steps", figures, passage.sets.size());
  std::printf("  (%zu of the call's %zu syncs, renames and removals)\n", points.size(), all_points);
}

// ---------------------------------------------------------------------------

// The largest file each change writes: the commit log, which grows by a
// record at each change of the call. A record holds the files its change
// alters: whole the first time the log names one, else the bytes that
// differ.
std::vector<std::size_t> LargestWrites(const Passage& passage) {
  std::vector<std::size_t> sizes(passage.sets.size(), 0);
  std::vector<bool> in_log(kDataFiles.size(), false);
  std::size_t log = 0;
  for (std::size_t k = 1; k < passage.sets.size(); ++k) {
    const FileSet& set = passage.sets[k];
    std::vector<std::pair<std::string, std::string>> files, before;
    for (std::size_t f = 0; f < kDataFiles.size(); ++f) {
      if (set[f] == passage.sets[k - 1][f]) continue;
      files.emplace_back(kDataFiles[f], set[f]);
      if (in_log[f]) before.emplace_back(kDataFiles[f], passage.sets[k - 1][f]);
      in_log[f] = true;
    }
    log += data::RecordSize(files, log > 0, before);
    sizes[k] = log;
  }
  return sizes;
}

TEST(CrashTest, WritesFailingPartWayLeaveTheSetBeforeTheFailedChange) {
  const Passage passage = EnumerateSets();
  if (!passage.skip_reason.empty()) GTEST_SKIP() << passage.skip_reason;
  const std::vector<std::size_t> largest = LargestWrites(passage);
  // A limit one byte short of a change's largest file (its record) cuts
  // that write part way; the first change that writes beyond the limit fails, and the set
  // before it stays. 0 fails the first write at its first byte; a limit
  // above every file lets the call through.
  std::set<std::size_t> limits = {0, 1, *std::max_element(largest.begin(), largest.end()) + 4096};
  for (std::size_t k = 1; k < largest.size(); ++k) {
    limits.insert(largest[k] - 1);
    limits.insert(largest[k] / 2);
  }
  int failed_calls = 0;
  std::string found_sets;
  for (const std::size_t limit : limits) {
    std::size_t expected = passage.sets.size() - 1;
    for (std::size_t k = 1; k < largest.size(); ++k) {
      if (largest[k] > limit) {
        expected = k - 1;
        break;
      }
    }
    e2e::WorldCopy world("small", MemoryFolder());
    e2e::Run run = CallRun(world);
    run.before_exec = [limit] {
      const rlimit size{limit, limit};
      setrlimit(RLIMIT_FSIZE, &size);
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
    };
    const e2e::Result result = e2e::RunPiped(run, kTradingKeys);
    const std::string what = "file size limit " + std::to_string(limit);
    ASSERT_FALSE(result.timed_out) << what << "\n" << result.output;
    found_sets += " " + std::to_string(limit) + ":S" + std::to_string(expected);
    // A write that fails before the commit point takes its new files away.
    EXPECT_TRUE(Leftovers(world).empty())
        << what << ", before recovery: " << Leftovers(world).front();
    Recover(world);
    EXPECT_TRUE(Leftovers(world).empty()) << what << ": " << Leftovers(world).front();
    const FileSet set = ReadSet(world);
    ASSERT_TRUE(SetIndex(passage, set).has_value()) << what << ": a mixed set\n"
                                                    << world.Read("trduser.dat");
    EXPECT_EQ(set, passage.sets[expected])
        << what << ": not the set before change " << expected + 1;
    if (expected + 1 == passage.sets.size()) {
      EXPECT_EQ(result.status, 0) << what << "\n" << result.output;
      continue;
    }
    ++failed_calls;
    // The caller is told, and the call ends.
    EXPECT_EQ(result.status, 1) << what;
    EXPECT_NE(result.output.find("File too large - check free disk space and permissions"),
              std::string::npos)
        << what << "\n"
        << result.output;
    EXPECT_NE(result.output.find("Please notify SysOp: Pgm failure in Main Module of"),
              std::string::npos)
        << what;
    EXPECT_NE(result.output.find("Error #  75in line"), std::string::npos) << what;
    ExpectNextCallReachesMenu(world, what);
  }
  EXPECT_GE(failed_calls, 3);
  std::printf("file size limits: %zu limits, %d calls cut by a failed write (limit:set%s)\n",
              limits.size(), failed_calls, found_sets.c_str());
}

}  // namespace
