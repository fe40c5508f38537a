// The league's writing commands killed at every file call they make (each
// goes through the seam, so the kill may fall on any one), then followed by
// each of: the same command again, check, league status, a caller's call,
// and the next command of the nightly job. After each follower, and the
// recovery each folder's next run makes, every folder is as the follower
// leaves it after an uncut command or before one, byte for byte but for the
// stamps (the log, the times in the books of what went and came); the rule
// on shares holds, nothing is set aside, and once the command has run again
// the packets between the folders are as after an uncut run too, with
// nothing left beside them.
//
// The host's league folder and its own board's game folder, fed without a
// mailer (host.ini's board; the board's inbound and spool are the league
// folder's local/in and local/out), run a night: the board's report, the
// host's receive (of one report, and of two of the board), league day and
// send, the board's receive; then a leave, a join again, and a board added.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_files.h"
#include "data/file_change.h"
#include "data/number_text.h"
#include "flow/start_up.h"
#include "league/keys.h"
#include "league/league_folder.h"
#include "sysop/data_access.h"
#include "sysop/tool.h"
#include "tests/support/league_tool.h"
#include "tests/support/long_tests.h"
#include "tests/support/sysop_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

namespace fs = std::filesystem;
using sysop_testing::FixturePath;
using sysop_testing::KeyIn;

struct Killed {};

// Counts the calls of a run; the one numbered `at` is where the program
// dies: it throws, and no call after it is made (a destructor's fails as
// if it never ran), but for what the system does for a dead program:
// closing its files and letting go of its locks.
class KillingFileSystem final : public data::FileSystem {
 public:
  explicit KillingFileSystem(int at = 0) : at_(at) {}
  ~KillingFileSystem() override {
    for (const int fd : open_) FileSystem::Close(fd);
  }
  KillingFileSystem(const KillingFileSystem&) = delete;
  KillingFileSystem& operator=(const KillingFileSystem&) = delete;

  int calls() const { return calls_; }

  ssize_t Read(int fd, char* buffer, std::size_t size) override {
    return Stop() ? Dead() : FileSystem::Read(fd, buffer, size);
  }
  int Stat(const std::string& path, struct stat* status) override {
    return Stop() ? Dead() : FileSystem::Stat(path, status);
  }
  int Lstat(const std::string& path, struct stat* status) override {
    return Stop() ? Dead() : FileSystem::Lstat(path, status);
  }
  int Fstat(int fd, struct stat* status) override {
    return Stop() ? Dead() : FileSystem::Fstat(fd, status);
  }
  int Statx(const std::string& path, struct statx* status) override {
    return Stop() ? Dead() : FileSystem::Statx(path, status);
  }
  int Statfs(const std::string& path, struct statfs* status) override {
    return Stop() ? Dead() : FileSystem::Statfs(path, status);
  }
  int Realpath(const std::string& path, std::string& resolved) override {
    return Stop() ? Dead() : FileSystem::Realpath(path, resolved);
  }
  int ListFolder(const std::string& path, std::vector<std::string>& names) override {
    return Stop() ? Dead() : FileSystem::ListFolder(path, names);
  }
  int Fchmod(int fd, mode_t mode) override { return Stop() ? Dead() : FileSystem::Fchmod(fd, mode); }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    return Stop() ? Dead() : FileSystem::Fchown(fd, owner, group);
  }
  int Open(const std::string& path, int flags, mode_t mode) override {
    if (Stop()) return Dead();
    const int fd = FileSystem::Open(path, flags, mode);
    if (fd >= 0) open_.insert(fd);
    return fd;
  }
  ssize_t Write(int fd, const char* bytes, std::size_t size) override {
    return Stop() ? Dead() : FileSystem::Write(fd, bytes, size);
  }
  ssize_t PWrite(int fd, const char* bytes, std::size_t size, off_t offset) override {
    return Stop() ? Dead() : FileSystem::PWrite(fd, bytes, size, offset);
  }
  int Sync(int fd) override { return Stop() ? Dead() : FileSystem::Sync(fd); }
  int DataSync(int fd) override { return Stop() ? Dead() : FileSystem::DataSync(fd); }
  int Truncate(int fd, off_t size) override {
    return Stop() ? Dead() : FileSystem::Truncate(fd, size);
  }
  // A close changes nothing on the disk (a kill there is the kill at the
  // next call), and it runs where nothing may be thrown (a lock let go).
  int Close(int fd) override {
    open_.erase(fd);
    return FileSystem::Close(fd);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return Stop() ? Dead() : FileSystem::Rename(from, to);
  }
  int Link(const std::string& from, const std::string& to) override {
    return Stop() ? Dead() : FileSystem::Link(from, to);
  }
  int Unlink(const std::string& path) override {
    return Stop() ? Dead() : FileSystem::Unlink(path);
  }
  int Mkdir(const std::string& path, mode_t mode) override {
    return Stop() ? Dead() : FileSystem::Mkdir(path, mode);
  }
  // Letting go of a lock is what the system does for a dead program too.
  int Flock(int fd, int operation) override {
    if (operation == LOCK_UN) return FileSystem::Flock(fd, operation);
    return Stop() ? Dead() : FileSystem::Flock(fd, operation);
  }
  int Fcntl(int fd, int command, struct flock* range) override {
    if (range && range->l_type == F_UNLCK) return FileSystem::Fcntl(fd, command, range);
    return Stop() ? Dead() : FileSystem::Fcntl(fd, command, range);
  }

 private:
  // True when the program is dead already; throws at the call it dies at.
  bool Stop() {
    if (killed_) return true;
    if (++calls_ == at_) {
      killed_ = true;
      throw Killed{};
    }
    return false;
  }
  static int Dead() {
    errno = EIO;
    return -1;
  }

  int at_;
  int calls_ = 0;
  bool killed_ = false;
  std::set<int> open_;
};

const char* const kLeague = "Harbour League";
const char* const kFirstNight = "01-05-2027";
const char* const kNight = "01-06-2027";

// The files of the folders as the next run finds them, by path from the
// root, with the stamps taken out: where each file belongs.
struct Look {
  std::map<std::string, std::string> league, board, between;
  // The books of what went and came (mail.dat): noted after a command's
  // change, so a kill between the two leaves the old note. They are
  // compared once the command has run again.
  std::map<std::string, std::string> books;
};

bool IsTransport(const std::string& path) {
  return path.starts_with("host/local/") || path.starts_with("host/spool/");
}

// A book of what went and came: "went,BOARD,WHEN,NAME", its times masked.
std::string WithoutTimes(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
    if (fields.size() == 4) fields[2] = "WHEN";
    for (std::size_t f = 0; f < fields.size(); ++f) out += (f ? "," : "") + fields[f];
    out += "\n";
  }
  return out;
}

using testing_support::ReadAll;

Look LookAt(const fs::path& root) {
  Look look;
  for (const char* folder : {"host", "board"}) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      if (name == "twy.log" || name == "twy.lck" || name == data::kCommitRecord) continue;
      const std::string path = fs::relative(entry.path(), root).string();
      std::string text = ReadAll(entry.path());
      if (name == "mail.dat") {
        look.books[path] = WithoutTimes(text);
        continue;
      }
      (IsTransport(path)                ? look.between
       : path.starts_with("host/") ? look.league
                                        : look.board)[path] = std::move(text);
    }
  }
  return look;
}

std::string Differences(const std::map<std::string, std::string>& found,
                        const std::map<std::string, std::string>& wanted) {
  std::string text;
  for (const auto& [path, content] : found)
    if (!wanted.count(path)) {
      text += " " + path + " is there;";
    } else if (wanted.at(path) != content) {
      text += " " + path + " differs;";
    }
  for (const auto& [path, content] : wanted)
    if (!found.count(path)) text += " " + path + " is missing;";
  return text;
}

// The shares rule as one board sees it: held is its players' holdings,
// never above issued, and in the league never above the league's issue.
std::string SharesBroken(const fs::path& root) {
  const fs::path back = fs::current_path();
  fs::current_path(root / "board");
  const data::StockTable stocks = data::ReadStockFile();
  const data::PlayerTable players = data::ReadPlayerFile();
  fs::current_path(root / "host");
  const data::StockTable league = data::ReadStockFile();
  fs::current_path(back);
  const bool member = fs::exists(root / "board/league.dat");
  std::string broken;
  for (int s = 0; s < data::kStockCount; ++s) {
    double held = 0;
    for (const data::Player& player : players.rows) held += data::ValueOf(player.holdings[s]);
    const double book = data::ValueOf(stocks[s].sharesHeld);
    if (held != book || book > data::ValueOf(stocks[s].sharesIssued) ||
        (member && book > data::ValueOf(league[s].sharesIssued)))
      broken += " stock " + std::to_string(s + 1);
  }
  return broken;
}

// A step of the night: a command of the tool, or a caller's call.
struct Step {
  std::string name;
  std::vector<std::string> args;  // the tool's; empty: a caller's call in `folder`
  std::string folder;             // where it runs: "host" or "board"
};

class LeagueNight {
 public:
  LeagueNight() : root_(MemoryFolder()) {
    fs::create_directories(root_.path() / "states");
    clock_.date = kFirstNight;
    board_key_ = PublicKeyOfNewBoard();
    const Ran made =
        Setup({"-w", "host", "league", "create", kLeague, "--from", FixturePath("world")});
    host_key_ = KeyIn(made.out);
    std::ofstream(root_.path() / "host/host.ini") << "board = 2\r\n";
    fs::create_directories(root_.path() / "board");
    for (const auto& entry : fs::directory_iterator(FixturePath("tests/fixtures/small")))
      fs::copy_file(entry.path(), root_.path() / "board" / entry.path().filename());
    const Ran joined = Setup(Join());
    Setup({"-w", "host", "league", "add-board", "2", "Harbour BBS", "1:234/6", KeyIn(joined.out)});
    for (const Step& step : {HostDay(), HostSend(), BoardReceive(), BoardSend(), HostReceive()})
      Setup(step);
    clock_.date = kNight;
    Save("night");
  }

  static fs::path MemoryFolder() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return fs::temp_directory_path();
  }

  Step BoardSend() const { return {"board's send", {"-w", "board", "league", "send"}, "board"}; }
  Step HostReceive() const {
    return {"host's receive", {"-w", "host", "league", "receive"}, "host"};
  }
  Step HostDay() const { return {"league day", {"-w", "host", "league", "day"}, "host"}; }
  Step HostSend() const { return {"host's send", {"-w", "host", "league", "send"}, "host"}; }
  Step BoardReceive() const {
    return {"board's receive", {"-w", "board", "league", "receive"}, "board"};
  }
  Step Leave() const { return {"leave", {"-w", "board", "league", "leave"}, "board"}; }
  Step Join() const {
    return {"join",
            {"-w", "board", "league", "join", kLeague, "2", "1:234/5", host_key_, "--inbound",
             "../host/local/in", "--spool", "../host/local/out"},
            "board"};
  }
  Step AddBoard() const {
    return {"add-board",
            {"-w", "host", "league", "add-board", "3", "Hill Top", "1:234/7", board_key_},
            "host"};
  }
  Step MarketDay() const { return {"market-day", {"-w", "board", "market-day"}, "board"}; }
  static Step Check(const std::string& folder) {
    return {"check", {"-w", folder, "check"}, folder};
  }
  static Step Status(const std::string& folder) {
    return {"status", {"-w", folder, "league", "status"}, folder};
  }
  static Step Call(const std::string& folder) { return {"a call", {}, folder}; }

  struct Ran {
    int status = 0;
    std::string out, err;
  };

  // Runs `step` with every file call through `fs`.
  Ran Run(const Step& step, data::FileSystem& fs) {
    if (step.args.empty()) return RunCall(step.folder, fs);
    std::ostringstream out, err;
    sysop::Context context{out, err, clock_, {FixturePath("world")}};
    context.files = &fs;
    // The league day draws alike in every run, so runs compare byte for byte.
    context.timed_seed = [] { return std::uint32_t{1800}; };
    const int status = sysop::RunTool(step.args, context);
    return {status, out.str(), err.str()};
  }
  // A follower may be refused (check in a league folder): its status is
  // its own.
  Ran Run(const Step& step) { return Run(step, data::SystemFileSystem()); }
  // A step of the night, which must do what it says.
  Ran Setup(const Step& step) {
    const Ran ran = Run(step);
    EXPECT_EQ(ran.status, 0) << step.name << ": " << ran.err << ran.out;
    return ran;
  }
  Ran Setup(const std::vector<std::string>& args) { return Setup(Step{"", args, ""}); }

  // The recovery each folder's next run makes before it reads anything.
  void Recover() {
    const fs::path back = fs::current_path();
    fs::current_path(root_.path() / "host");
    { league::LeagueLock lock; }
    fs::current_path(root_.path() / "board");
    sysop::SettleGameFolder();
    const bool waiting = data::ChangeWaiting();
    fs::current_path(root_.path() / "host");
    EXPECT_FALSE(waiting || data::ChangeWaiting()) << "a change is left to finish";
    fs::current_path(back);
  }

  void Save(const std::string& state) {
    const fs::path to = root_.path() / "states" / state;
    fs::remove_all(to);
    fs::create_directories(to);
    for (const char* folder : {"host", "board"})
      testing_support::CopyTree(root_.path() / folder, to / folder);
  }
  void Restore(const std::string& state) {
    for (const char* folder : {"host", "board"}) {
      fs::remove_all(root_.path() / folder);
      testing_support::CopyTree(root_.path() / "states" / state / folder, root_.path() / folder);
    }
  }
  Look Now() const { return LookAt(root_.path()); }
  std::string Shares() const { return SharesBroken(root_.path()); }

  // The state before the command of the table: the night's steps up to it.
  void Before(const std::vector<Step>& steps) {
    Restore("night");
    for (const Step& step : steps) Setup(step);
    Save("before");
  }

 private:
  static std::string PublicKeyOfNewBoard() {
    return league::PublicKeyText(league::MakeKeyPair().publicKey);
  }

  Ran RunCall(const std::string& folder, data::FileSystem& fs) {
    const fs::path back = fs::current_path();
    fs::current_path(root_.path() / folder);
    testing_support::TestGame t({"", "", "", "", "x"});
    t.game.tablesInFiles = true;
    t.game.fileSystem = &fs;
    t.clock.date = clock_.date;
    Ran ran;
    try {
      ran.status = flow::RunCall(t.game);
    } catch (...) {
      fs::current_path(back);
      throw;
    }
    fs::current_path(back);
    return ran;
  }

  testing_support::TempDir root_;
  testing_support::FixedClock clock_;
  std::string host_key_, board_key_;
};

struct Row {
  const char* command;
  // The night's steps before it, the command, the next one of the night.
  std::function<std::vector<Step>(const LeagueNight&)> before;
  std::function<Step(const LeagueNight&)> command_step;
  std::function<Step(const LeagueNight&)> next;
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"board's send", [](const LeagueNight&) { return std::vector<Step>{}; },
       [](const LeagueNight& n) { return n.BoardSend(); },
       [](const LeagueNight& n) { return n.HostReceive(); }},
      {"host's receive", [](const LeagueNight& n) { return std::vector<Step>{n.BoardSend()}; },
       [](const LeagueNight& n) { return n.HostReceive(); },
       [](const LeagueNight& n) { return n.HostDay(); }},
      // Two reports of one board: the second is checked against the first,
      // which a run stopped after taking both would no longer know as taken.
      {"host's receive of two reports of a board",
       [](const LeagueNight& n) { return std::vector<Step>{n.BoardSend(), n.BoardSend()}; },
       [](const LeagueNight& n) { return n.HostReceive(); },
       [](const LeagueNight& n) { return n.HostDay(); }},
      {"league day",
       [](const LeagueNight& n) { return std::vector<Step>{n.BoardSend(), n.HostReceive()}; },
       [](const LeagueNight& n) { return n.HostDay(); },
       [](const LeagueNight& n) { return n.HostSend(); }},
      {"host's send",
       [](const LeagueNight& n) {
         return std::vector<Step>{n.BoardSend(), n.HostReceive(), n.HostDay()};
       },
       [](const LeagueNight& n) { return n.HostSend(); },
       [](const LeagueNight& n) { return n.BoardReceive(); }},
      {"board's receive",
       [](const LeagueNight& n) {
         return std::vector<Step>{n.BoardSend(), n.HostReceive(), n.HostDay(), n.HostSend()};
       },
       [](const LeagueNight& n) { return n.BoardReceive(); },
       [](const LeagueNight& n) { return n.BoardSend(); }},
      {"leave",
       [](const LeagueNight& n) {
         return std::vector<Step>{n.BoardSend(), n.HostReceive(), n.HostDay(), n.HostSend(),
                                  n.BoardReceive()};
       },
       [](const LeagueNight& n) { return n.Leave(); },
       [](const LeagueNight& n) { return n.MarketDay(); }},
      {"join",
       [](const LeagueNight& n) {
         return std::vector<Step>{n.BoardSend(), n.HostReceive(), n.HostDay(), n.HostSend(),
                                  n.BoardReceive(), n.Leave()};
       },
       [](const LeagueNight& n) { return n.Join(); },
       [](const LeagueNight& n) { return n.BoardSend(); }},
      {"add-board", [](const LeagueNight& n) { return std::vector<Step>{n.BoardSend()}; },
       [](const LeagueNight& n) { return n.AddBoard(); },
       [](const LeagueNight& n) { return n.HostDay(); }},
  };
  return rows;
}

// Each command's kill points are run in shards, every kShards-th from its
// own first, side by side.
constexpr int kShards = 4;

struct Figures {
  int kills = 0, runs = 0, unlike = 0;
};

class LeagueKillTable : public ::testing::TestWithParam<std::tuple<std::size_t, int>> {};

std::string ParamName(const ::testing::TestParamInfo<std::tuple<std::size_t, int>>& info) {
  std::string name = Rows()[std::get<0>(info.param)].command;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name + "_" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Commands, LeagueKillTable,
                         ::testing::Combine(::testing::Range(std::size_t{0}, Rows().size()),
                                            ::testing::Range(0, kShards)),
                         ParamName);

TEST_P(LeagueKillTable, KilledAtEveryFileCallTheFollowersFindTheOldStateOrTheNew) {
  const Row& row = Rows()[std::get<0>(GetParam())];
  const int shard = std::get<1>(GetParam());
  LeagueNight night;
  night.Before(row.before(night));
  const Step command = row.command_step(night);
  const std::vector<Step> followers = {command, LeagueNight::Check(command.folder),
                                       LeagueNight::Status(command.folder),
                                       LeagueNight::Call(command.folder), row.next(night)};

  // The uncut command, and what each follower (then the command again)
  // makes of the state before it and after it.
  int calls = 0;
  {
    night.Restore("before");
    KillingFileSystem counting;
    const LeagueNight::Ran uncut = night.Run(command, counting);
    ASSERT_EQ(uncut.status, 0) << uncut.err;
    calls = counting.calls();
    night.Save("after");
  }
  struct Expected {
    Look followed[2];  // from the state before, and after
    Look again[2];     // the command run again after the follower
  };
  std::vector<Expected> expected(followers.size());
  for (std::size_t f = 0; f < followers.size(); ++f) {
    for (int from = 0; from < 2; ++from) {
      night.Restore(from == 0 ? "before" : "after");
      night.Run(followers[f]);
      night.Recover();
      expected[f].followed[from] = night.Now();
      if (f == 0) continue;
      night.Run(command);
      night.Recover();
      expected[f].again[from] = night.Now();
    }
  }

  Figures figures;
  for (int at = 1 + shard; at <= calls; at += kShards) {
    night.Restore("before");
    // How many reads a run makes hangs on the clock's tick (a file's
    // status vouches for it or not): a run that ends first is uncut.
    bool killed = false;
    try {
      KillingFileSystem killing(at);
      night.Run(command, killing);
    } catch (const Killed&) {
      killed = true;
    }
    if (!killed) continue;
    ++figures.kills;
    night.Save("killed");
    for (std::size_t f = 0; f < followers.size(); ++f) {
      const std::string what = command.name + " killed at call " + std::to_string(at) + " of " +
                               std::to_string(calls) + ", then " + followers[f].name;
      night.Restore("killed");
      night.Run(followers[f]);
      night.Recover();
      ++figures.runs;
      const Look look = night.Now();
      const Expected& want = expected[f];
      bool like = true;
      // Each folder as the follower leaves the state before or after.
      for (const auto member : {&Look::league, &Look::board}) {
        const auto& found = look.*member;
        if (found == want.followed[0].*member || found == want.followed[1].*member) continue;
        like = false;
        ADD_FAILURE() << what << ":" << Differences(found, want.followed[1].*member);
      }
      if (f == 0 && look.between != want.followed[0].between &&
          look.between != want.followed[1].between) {
        like = false;
        ADD_FAILURE() << what << ": between the folders:"
                      << Differences(look.between, want.followed[1].between);
      }
      const std::string broken = night.Shares();
      if (!broken.empty()) {
        like = false;
        ADD_FAILURE() << what << ": the rule on shares is broken:" << broken;
      }
      if (f > 0) {
        night.Run(command);
        night.Recover();
        ++figures.runs;
        const Look again = night.Now();
        // A follower in the other folder ran while this one's change may
        // have waited for its next run: then only this folder is the old
        // or the new, and nothing is left beside or set aside anywhere.
        const bool here = followers[f].folder == command.folder;
        const auto own = command.folder == "host" ? &Look::league : &Look::board;
        bool old_or_new = true;
        for (const auto member : {&Look::league, &Look::board, &Look::between, &Look::books})
          if (here || member == own)
            old_or_new = old_or_new && (again.*member == want.again[0].*member ||
                                        again.*member == want.again[1].*member);
        for (const auto& [path, content] : again.between)
          old_or_new = old_or_new && !path.ends_with(data::kNewFileSuffix);
        for (const auto member : {&Look::league, &Look::board})
          for (const auto& [path, content] : again.*member)
            old_or_new = old_or_new && !path.ends_with(data::kNewFileSuffix) &&
                         path.find("/bad/") == std::string::npos;
        if (!old_or_new) {
          like = false;
          ADD_FAILURE() << what << ", then " << command.name << " again:"
                        << Differences(again.league, want.again[1].league)
                        << Differences(again.board, want.again[1].board)
                        << Differences(again.between, want.again[1].between)
                        << Differences(again.books, want.again[1].books);
        }
      }
      if (!like) ++figures.unlike;
    }
  }
  std::printf("%s: %d file calls, %d killed in this shard, %d follower runs, %d unlike an uncut "
              "run\n",
              command.name.c_str(), calls, figures.kills, figures.runs, figures.unlike);
  RecordProperty("file_calls", calls);
  RecordProperty("kills", figures.kills);
  RecordProperty("runs", figures.runs);
  RecordProperty("unlike", figures.unlike);
  EXPECT_EQ(figures.unlike, 0);
}

}  // namespace
