// The league's commands killed (or failed) by strace at a chosen system
// call, and what the programs that come next make of it: the sysop's other
// commands and a caller's door leave a league's unfinished change to the
// league, a packet applied before is not taken for a replay, a report is
// counted only with its file, a leave is whole, status reads the settled
// files, a read-only command settles a log the calls left, and a failed
// file call is one line and a line in the log.
//
// The league folder (host/) and its own board's game folder (board/) feed
// each other without a mailer: host.ini names board 2, whose twy.ini takes
// its packets from host/local/in and puts its reports in host/local/out.
#include <algorithm>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;

const char* const kLeague = "Harbour League";
const char* const kFirstNight = "2027-01-05 00:05:00";
const char* const kNight = "2027-01-06 00:05:00";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The files of a folder and those under it, by path, but the log and the
// lock (stamps and nothing).
std::map<std::string, std::string> FilesOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "twy.log" || name == "twy.lck" ||
        name == "twy.commit" || name == "mail.dat")
      continue;
    files[fs::relative(entry.path(), folder).string()] = e2e::ReadFile(entry.path());
  }
  return files;
}

// The names of the files that differ, rather than every file in full.
std::string Unlike(const std::map<std::string, std::string>& found,
                   const std::map<std::string, std::string>& wanted) {
  std::string names;
  for (const auto& [path, content] : found)
    if (!wanted.count(path) || wanted.at(path) != content) names += " " + path;
  for (const auto& [path, content] : wanted)
    if (!found.count(path)) names += " (no " + path + ")";
  return names;
}

class LeagueKilled : public ::testing::Test {
 protected:
  void SetUp() override {
    strace_ = e2e::FindStrace();
    if (strace_.empty()) GTEST_SKIP() << "strace is not installed";
    board_ = root_.path() / "board";
    host_ = root_.path() / "host";
    fs::create_directories(board_);
    for (const auto& entry : fs::directory_iterator(e2e::WorldSource("small")))
      fs::copy_file(entry.path(), board_ / entry.path().filename());
    const std::string date = "2027-01-04 12:00:00";
    const std::string host_key = KeyIn(Tool({"-w", "host", "league", "create", kLeague, "--from",
                                             e2e::WorldSource("default").string()},
                                            date));
    root_.Write("host/host.ini", "board = 2\r\n");
    const std::string key =
        KeyIn(Tool({"-w", "board", "league", "join", kLeague, "2", "1:234/5", host_key,
                    "--inbound", "../host/local/in", "--spool", "../host/local/out"},
                   date));
    Tool({"-w", "host", "league", "add-board", "2", "Harbour BBS", "1:234/6", key}, date);
    // The first night, whole: the board has its first market and the host
    // its first report.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-w", "host", "league", "day"},
             {"-w", "host", "league", "send"},
             {"-w", "board", "league", "receive"},
             {"-w", "board", "league", "send"},
             {"-w", "host", "league", "receive"}})
      Tool(args, kFirstNight);
  }

  static std::string KeyIn(const std::string& text) {
    std::smatch match;
    EXPECT_TRUE(std::regex_search(text, match, std::regex("[0-9a-f]{64}"))) << text;
    return match.str();
  }

  e2e::Run ToolRun(const std::vector<std::string>& args, const std::string& date) const {
    e2e::Run run;
    run.program = e2e::kSysopTool;
    run.args = args;
    run.dir = root_.path();
    run.date = date;
    // The league day draws alike in every run, so runs compare byte for byte.
    // Only there: a preloaded library of the board's machine cannot load
    // into a tracer of the build machine (ARM under qemu-user).
    if (std::find(args.begin(), args.end(), "day") != args.end())
      run.random_bytes = e2e::SeedBytes(1800);
    return run;
  }

  // The tool, which must succeed.
  std::string Tool(const std::vector<std::string>& args, const std::string& date = kNight) {
    const e2e::Result result = e2e::RunPiped(ToolRun(args, date), "");
    EXPECT_EQ(result.status, 0) << result.errors << result.output;
    return result.output;
  }
  e2e::Result TryTool(const std::vector<std::string>& args, const std::string& date = kNight) {
    return e2e::RunPiped(ToolRun(args, date), "");
  }

  // `run` under strace, which does `action` ("signal=KILL", "error=EIO")
  // at the `when`-th call of `syscalls` on `path` (as the program names
  // it, or a descriptor's whole path; any path when empty).
  e2e::Result Traced(e2e::Run run, const std::string& syscalls, const std::string& path,
                     const std::string& action, int when) {
    const fs::path trace = root_.path() / "trace";
    std::vector<std::string> args = {"-f", "-qq", "-o", trace.string(), "-e", "trace=" + syscalls};
    if (!path.empty()) args.insert(args.end(), {"-P", path});
    args.insert(args.end(), {"-e", "inject=" + syscalls + ":" + action + ":when=" +
                                       std::to_string(when),
                             "--", run.program});
    args.insert(args.end(), run.args.begin(), run.args.end());
    run.program = strace_;
    run.args = args;
    const e2e::Result result = e2e::RunPiped(run, "");
    fs::remove(trace);
    return result;
  }
  e2e::Result Killed(const std::vector<std::string>& args, const std::string& syscalls,
                     const std::string& path, int when = 1) {
    return Traced(ToolRun(args, kNight), syscalls, path, "signal=KILL", when);
  }
  // How many of `syscalls` on `path` an uncut run makes (in a copy).
  int CallsOf(const e2e::Run& run, const std::string& syscalls, const std::string& path,
              const std::string& keys) {
    const fs::path trace = root_.path() / "count";
    e2e::Run counted = run;
    counted.program = strace_;
    counted.args = {"-f", "-qq", "-o", trace.string(), "-e", "trace=" + syscalls, "-P", path,
                    "--", run.program};
    counted.args.insert(counted.args.end(), run.args.begin(), run.args.end());
    EXPECT_EQ(e2e::RunPiped(counted, keys).status, 0);
    std::istringstream lines(e2e::ReadFile(trace));
    fs::remove(trace);
    int calls = 0;
    for (std::string line; std::getline(lines, line);) ++calls;
    return calls;
  }

  // The folders as they are, to put back.
  void Keep() {
    fs::remove_all(root_.path() / "kept");
    fs::create_directories(root_.path() / "kept");
    for (const char* folder : {"host", "board"})
      fs::copy(root_.path() / folder, root_.path() / "kept" / folder, fs::copy_options::recursive);
  }
  void PutBack() {
    for (const char* folder : {"host", "board"}) {
      fs::remove_all(root_.path() / folder);
      fs::copy(root_.path() / "kept" / folder, root_.path() / folder, fs::copy_options::recursive);
    }
  }

  std::string Abs(const std::string& path) const {
    return fs::absolute(root_.path() / path).lexically_normal().string();
  }

  e2e::WorldCopy root_{"small"};
  fs::path board_, host_;
  std::string strace_;
};

// A league day killed past its commit point (at the record's sync): the
// sysop's check, players and bulletin and a caller's door in the league
// folder say what it is in one line and touch nothing; the next league
// day finds the day run, with the folder of an uncut one.
TEST_F(LeagueKilled, CommandsOfAGameFolderLeaveALeagueDaysChangeToTheLeague) {
  Tool({"-w", "board", "league", "send"});
  Tool({"-w", "host", "league", "receive"});
  Keep();
  Tool({"-w", "host", "league", "day"});
  const auto uncut = FilesOf(host_);
  PutBack();

  const e2e::Result killed =
      Killed({"-w", "host", "league", "day"}, "fdatasync", Abs("host/twy.commit"));
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.errors;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-w", "host", "check"}, {"-w", "host", "players"},
        {"-w", "host", "bulletin"}}) {
    const e2e::Result refused = TryTool(args);
    EXPECT_EQ(refused.status, 1) << args[2] << ": " << refused.output;
    EXPECT_TRUE(Has(refused.errors, "this is a league folder; see tradewyn-sysop league status"))
        << args[2] << ": " << refused.errors;
  }
  e2e::Run call;
  call.args = {"-l", "Ann Light", "--ascii"};
  call.dir = host_;
  call.date = kNight;
  const e2e::Result door = e2e::RunPiped(call, "\n\n\n\nx\n");
  EXPECT_EQ(door.status, 1);
  EXPECT_TRUE(Has(door.output, "this is a league folder; see tradewyn-sysop league status"))
      << door.output;

  EXPECT_TRUE(Has(Tool({"-w", "host", "league", "day"}), "has already run; nothing changed"));
  EXPECT_TRUE(FilesOf(host_) == uncut) << Unlike(FilesOf(host_), uncut);
}

// The host's receive and add-board killed inside their change: check
// leaves it, and the command run again ends as an uncut one.
TEST_F(LeagueKilled, ReceiveAndAddBoardKilledThenCheckedEndAsUncut) {
  Tool({"-w", "board", "league", "send"});
  Keep();
  Tool({"-w", "host", "league", "receive"});
  const auto received = FilesOf(host_);
  PutBack();
  ASSERT_EQ(Killed({"-w", "host", "league", "receive"}, "fdatasync", Abs("host/twy.commit")).status,
            128 + SIGKILL);
  TryTool({"-w", "host", "check"});
  Tool({"-w", "host", "league", "receive"});
  EXPECT_TRUE(FilesOf(host_) == received) << Unlike(FilesOf(host_), received);

  const std::vector<std::string> add = {"-w", "host", "league", "add-board", "4", "Fourth",
                                        "1:234/9", std::string(64, 'a')};
  Keep();
  Tool(add);
  const auto added = FilesOf(host_);
  PutBack();
  // Stopped after members.dat was rewritten, before allotments.dat was.
  ASSERT_EQ(Killed(add, "write", Abs("host/allotments.dat")).status, 128 + SIGKILL);
  TryTool({"-w", "host", "check"});
  const e2e::Result again = TryTool(add);
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_TRUE(FilesOf(host_) == added) << Unlike(FilesOf(host_), added);
}

// A receive killed after its apply, before the packet left the inbound:
// the next receive knows the very packet applied and takes it out with a
// line in the log, setting nothing aside; the host does the same with a
// report. Status right after the kill names the market applied.
TEST_F(LeagueKilled, APacketAppliedBeforeIsTakenOutNotSetAside) {
  Tool({"-w", "board", "league", "send"});
  const std::vector<std::string> reports = Names(host_ / "local/out");
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_EQ(Killed({"-w", "host", "league", "receive"}, "unlink,unlinkat",
                   "local/out/" + reports[0])
                .status,
            128 + SIGKILL);
  const std::string taken = Tool({"-w", "host", "league", "receive"});
  EXPECT_TRUE(Has(taken, "took 0 board reports; set aside 0")) << taken;
  EXPECT_TRUE(Names(host_ / "local/out").empty());
  EXPECT_TRUE(Names(host_ / "bad").empty());
  EXPECT_TRUE(Has(e2e::ReadFile(host_ / "twy.log"),
                  "sysop league receive: removed " + reports[0] + ", report 2 of board 2, taken "
                  "already"));

  Tool({"-w", "host", "league", "day"});
  Tool({"-w", "host", "league", "send"});
  const std::vector<std::string> packets = Names(host_ / "local/in");
  ASSERT_EQ(packets.size(), 1u);
  ASSERT_EQ(Killed({"-w", "board", "league", "receive"}, "unlink,unlinkat",
                   "../host/local/in/" + packets[0])
                .status,
            128 + SIGKILL);
  EXPECT_TRUE(Has(Tool({"-w", "board", "league", "status"}),
                  "applied the market packet of league day 2"));
  const std::string applied = Tool({"-w", "board", "league", "receive"});
  EXPECT_TRUE(Has(applied, "applied 0 market packets; set aside 0")) << applied;
  EXPECT_TRUE(Names(host_ / "local/in").empty());
  EXPECT_TRUE(Names(board_ / "league/bad").empty());
  EXPECT_TRUE(Has(Tool({"-w", "board", "league", "status"}), "set aside in league/bad/: 0"));
}

// Status right after a receive killed past its commit point reads the
// market the change applied, not the one before it.
TEST_F(LeagueKilled, StatusAfterAKilledReceiveNamesTheMarketItApplied) {
  Tool({"-w", "host", "league", "day"});
  Tool({"-w", "host", "league", "send"});
  ASSERT_EQ(Killed({"-w", "board", "league", "receive"}, "fdatasync", Abs("board/twy.commit"))
                .status,
            128 + SIGKILL);
  const std::string status = Tool({"-w", "board", "league", "status"});
  EXPECT_TRUE(Has(status, "applied the market packet of league day 2")) << status;
}

// A send killed at any sync, rename, removal or cut of its files counts
// no report it did not write, and the next send leaves no new file beside
// one; a send to a folder it may not make counts nothing.
TEST_F(LeagueKilled, ASendCountsOnlyTheReportsItWrote) {
  const std::vector<std::string> send = {"-w", "board", "league", "send"};
  Keep();
  int kills = 0;
  for (const char* syscalls : {"fdatasync", "fsync", "rename", "unlink", "ftruncate"}) {
    for (int when = 1;; ++when) {
      PutBack();
      const e2e::Result killed = Traced(ToolRun(send, kNight), syscalls, "", "signal=KILL", when);
      if (killed.status == 0) break;
      ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.errors;
      ++kills;
      const std::string what = std::string(syscalls) + " #" + std::to_string(when);
      Tool(send);
      const std::string state = e2e::ReadFile(board_ / "league.dat");
      std::smatch count;
      ASSERT_TRUE(std::regex_search(state, count, std::regex("report: (\\d+)"))) << state;
      // Report 1 was taken by the host; every later one counted is there.
      for (int n = 2; n <= std::stoi(count[1]); ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "r02%05x.twy", n);
        EXPECT_TRUE(fs::exists(host_ / "local/out" / name)) << what << ": " << name;
      }
      for (const std::string& name : Names(host_ / "local/out"))
        EXPECT_FALSE(name.ends_with(".twy-new")) << what << ": " << name;
    }
  }
  EXPECT_GT(kills, 3);

  PutBack();
  const std::string before = e2e::ReadFile(board_ / "league.dat");
  const e2e::Result refused = TryTool({"-w", "board", "league", "send", "board/twy.ini/out"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(e2e::ReadFile(board_ / "league.dat"), before) << "a failed send counted a report";
}

// A leave killed when twy.ini holds no [league] section any more but
// league.dat is not yet rewritten: the next command finishes it, and the
// folder is that of an uncut leave.
TEST_F(LeagueKilled, ALeaveKilledHalfWayIsFinishedWhole) {
  Keep();
  Tool({"-w", "board", "league", "leave"});
  const auto left = FilesOf(board_);
  PutBack();
  ASSERT_EQ(Killed({"-w", "board", "league", "leave"}, "write", Abs("board/league.dat")).status,
            128 + SIGKILL);
  TryTool({"-w", "board", "league", "leave"});
  EXPECT_TRUE(FilesOf(board_) == left) << Unlike(FilesOf(board_), left);
}

// A call killed after its last change leaves its log "applied" in this
// boot; players settles it at once (a read-only command too), so that a
// sysop's edit after it is never met by the old record.
TEST_F(LeagueKilled, AReadOnlyCommandSettlesTheLogACallLeft) {
  e2e::WorldCopy lone("small");
  e2e::Run call = e2e::RunIn(lone, {"-l", "Dana Scully", "--ascii"});
  call.date = "2027-01-05 10:00:00";
  const std::string keys = "\n\n\n\n9\n\n1\n2\n10\n\n4\nx\n";
  const int truncates = [&] {
    e2e::WorldCopy counted("small");
    e2e::Run run = call;
    run.dir = counted.path();
    return CallsOf(run, "ftruncate", (counted.path() / "twy.commit").string(), keys);
  }();
  ASSERT_GT(truncates, 0);
  // Killed at the last: the log's emptying at the call's end.
  const fs::path trace = lone.path().parent_path() / "trace";
  e2e::Run killed = call;
  killed.program = strace_;
  killed.args = {"-f", "-qq", "-o", trace.string(), "-e", "trace=ftruncate", "-P",
                 (lone.path() / "twy.commit").string(), "-e",
                 "inject=ftruncate:signal=KILL:when=" + std::to_string(truncates), "--",
                 call.program};
  killed.args.insert(killed.args.end(), call.args.begin(), call.args.end());
  ASSERT_EQ(e2e::RunPiped(killed, keys).status, 128 + SIGKILL);
  fs::remove(trace);
  ASSERT_GT(fs::file_size(lone.path() / "twy.commit"), 0u);

  e2e::Run players;
  players.program = e2e::kSysopTool;
  players.args = {"players"};
  players.dir = lone.path();
  ASSERT_EQ(e2e::RunPiped(players, "").status, 0);
  EXPECT_EQ(fs::file_size(lone.path() / "twy.commit"), 0u) << "the log was left applied";

  std::string stocks = lone.Read("stock.dat");
  const auto at = stocks.find("Bravo Rail");
  ASSERT_NE(at, std::string::npos);
  stocks.replace(at, 10, "Bravo Road");
  lone.Write("stock.dat", stocks);
  ASSERT_EQ(e2e::RunPiped(call, "\n\n\n\nx\n").status, 0);
  EXPECT_TRUE(Has(lone.Read("stock.dat"), "Bravo Road")) << "the sysop's edit was undone";
}

// A member's receive and send whose file call fails (an I/O error at the
// record's sync) end with one line naming the file and why, status 1, and
// a line in the log.
TEST_F(LeagueKilled, AFailedFileCallOfAMembersCommandIsOneLineAndALogLine) {
  Tool({"-w", "host", "league", "day"});
  Tool({"-w", "host", "league", "send"});
  for (const char* command : {"receive", "send"}) {
    const e2e::Result failed = Traced(ToolRun({"-w", "board", "league", command}, kNight),
                                      "fdatasync", Abs("board/twy.commit"), "error=EIO", 1);
    EXPECT_EQ(failed.status, 1) << command << ": " << failed.errors;
    EXPECT_FALSE(Has(failed.errors, "terminate called")) << failed.errors;
    EXPECT_TRUE(Has(failed.errors, "twy.commit") && Has(failed.errors, "Input/output error"))
        << command << ": " << failed.errors;
    EXPECT_EQ(std::count(failed.errors.begin(), failed.errors.end(), '\n'), 1) << failed.errors;
    EXPECT_TRUE(Has(e2e::ReadFile(board_ / "twy.log"),
                    std::string("sysop league ") + command + ": failed: "))
        << command;
  }
}

}  // namespace
