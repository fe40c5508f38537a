// The host's league folder: the league day as one change, reports taken
// in at most once and only from their own board, the folder's files read
// back equal and refused whole when damaged.
#include "league/host.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <utility>

#include "data/data_files.h"
#include "data/file_change.h"
#include "data/file_error.h"
#include "data/file_system.h"
#include "data/net_worth.h"
#include "data/number_text.h"
#include "league/keys.h"
#include "league/league_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"
#include "tests/support/commit_file.h"

namespace {

namespace fs = std::filesystem;
using data::ValueOf;

constexpr const char* kLeague = "Harbour League";

// A league folder of the small world with boards 2 and 5.
struct Host : ::testing::Test {
  void SetUp() override {
    dir.CopyFrom(fs::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small");
    data::StockTable stocks = data::ReadStockFile();
    for (data::Stock& stock : stocks) {
      stock.sharesHeld = "0";
      stock.trend = "0";
    }
    testing_support::CommitFile(data::kStockFile, data::StockFileText(stocks));
    testing_support::CommitFile(data::kPlayerFile, data::PlayerFileText(data::PlayerTable{}));
    for (const char* sub : {league::kSentFolder, league::kReportsFolder}) fs::create_directory(sub);
    league::WriteSecretKeyFile(league::kHostKeyFile, host.secretKey);
    dir.Write(league::kHostFile, league::HostStateText({kLeague, 0, 0, "", 0}));
    dir.Write(league::kMembersFile,
              league::MembersText({{2, "Harbour BBS", "1:234/5", boards[0].publicKey},
                                   {5, "Far Shore", "2:5/7.1", boards[1].publicKey}}));
    dir.Write(league::kAllotmentsFile, "");
    dir.Write(league::kEventsFile, "");
  }

  // A market day that moves no price: story 10 names no stock, every
  // move draw is 0.00, no split draw hits.
  std::optional<league::LeagueDayResult> Day(const std::string& date, std::uint32_t seed = 7) {
    t.clock.date = date;
    t.random.draws.assign(31, 0.5);
    t.random.draws[0] = 9.5 / 90;
    t.random.used = 0;
    return league::LeagueDay(t.game, seed);
  }

  // A report of `board` (2 or 5) on the packet of `applied`'s day and sequence.
  league::BoardReport Report(int board, std::int64_t sequence, std::int64_t applied_day,
                             std::int64_t applied_sequence) {
    league::BoardReport report;
    report.header = {league::PacketKind::kBoardReport, kLeague, board, 0, applied_day, sequence};
    report.appliedDay = applied_day;
    report.appliedSequence = applied_sequence;
    league::ReportedPlayer player;
    player.playerName = "Player of " + std::to_string(board);
    player.cash = "100";
    player.lastCallDate = "01-05-2027";
    player.holdings.fill("0");
    player.netWorth = 1000.0f * static_cast<float>(board);
    report.players = {player};
    return report;
  }
  std::string Text(const league::BoardReport& report) {
    return league::BoardReportText(report, boards[report.header.from == 2 ? 0 : 1].secretKey);
  }
  std::string Folder() const {
    std::string all;
    for (const char* file : {league::kHostFile, league::kAllotmentsFile, league::kEventsFile,
                             data::kStockFile, data::kDayFile})
      all += dir.Read(file);
    for (const int board : {2, 5})
      if (dir.Exists(league::ReportPath(board))) all += dir.Read(league::ReportPath(board));
    return all;
  }
  // TakeReport refuses `text` with an error that holds `says` (and begins
  // with `begins`), and the folder stays as it was `before`.
  void ExpectRefused(const std::string& text, const std::string& says, const std::string& before,
                     const std::string& begins = "") {
    try {
      league::TakeReport(text);
      ADD_FAILURE() << "taken: " << says;
    } catch (const league::PacketError& error) {
      const std::string why = error.what();
      EXPECT_TRUE(why.starts_with(begins)) << why;
      EXPECT_NE(why.find(says), std::string::npos) << why;
    }
    EXPECT_EQ(Folder(), before) << says;
  }

  testing_support::TempDir dir;
  testing_support::TestGame t;
  league::KeyPair host = league::MakeKeyPair();
  league::KeyPair boards[2] = {league::MakeKeyPair(), league::MakeKeyPair()};
};

TEST_F(Host, LeagueDayWritesEveryBoardsPacketOnceADate) {
  t.clock.seconds = 30 * 60;  // the nightly job's minute, 00:30:00, on both nights
  const auto first = Day("01-05-2027", 11);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->day, 1);
  ASSERT_EQ(first->packets.size(), 2u);
  const league::MarketPacket packet =
      league::ReadMarketPacket(dir.Read(first->packets[1]), host.publicKey);
  EXPECT_EQ(packet.header, (league::Header{league::PacketKind::kMarket, kLeague, 0, 5, 1, 2}));
  EXPECT_EQ(packet.day, data::ReadDayFile());
  EXPECT_EQ(packet.day.lastMarketDate, "01-05-2027");
  // Nobody holds anything yet: each board gets half of every stock.
  const data::StockTable stocks = data::ReadStockFile();
  for (int s = 0; s < data::kStockCount; ++s)
    EXPECT_EQ(packet.allotment[s], std::floor(ValueOf(stocks[s].sharesIssued) / 2)) << s;

  const std::string after = Folder();
  EXPECT_FALSE(Day("01-05-2027"));  // the same date again: nothing
  EXPECT_EQ(Folder(), after);
  ASSERT_TRUE(Day("01-06-2027", 22));
  EXPECT_EQ(league::HostStateFromText(dir.Read(league::kHostFile)).day, 2);
  // Each night's draws from the seed it was given, not the time of day.
  EXPECT_EQ(t.random.seeds, (std::vector<std::uint32_t>{11, 22}));
  // Only the last day's packets stay in sent/.
  int in_sent = 0;
  for (const auto& entry : fs::directory_iterator(league::kSentFolder)) {
    ++in_sent;
    EXPECT_EQ(league::ReadHeader(dir.Read(entry.path().string())).leagueDay, 2);
  }
  EXPECT_EQ(in_sent, 2);
}

// Stops the run at the call numbered `at` among those after the commit
// record's sync (the commit point): the making of each new packet and the
// rewrite of each file.
struct StoppedAmongRewrites {};
class StopAmongRewrites final : public data::FileSystem {
 public:
  explicit StopAmongRewrites(int at) : at_(at) {}
  int Open(const std::string& path, int flags, mode_t mode) override {
    Step();
    return FileSystem::Open(path, flags, mode);
  }
  ssize_t Write(int fd, const char* bytes, std::size_t size) override {
    Step();
    return FileSystem::Write(fd, bytes, size);
  }
  int DataSync(int fd) override {
    committed_ = true;
    return FileSystem::DataSync(fd);
  }

 private:
  void Step() {
    if (committed_ && at_-- == 0) throw StoppedAmongRewrites{};
  }
  int at_;
  bool committed_ = false;
};

TEST_F(Host, ALeagueDayStoppedAmongItsRewritesIsFinishedByTheNextRun) {
  ASSERT_TRUE(Day("01-05-2027"));
  const fs::path kept = dir.path().string() + "-day1";
  testing_support::CopyTree(dir.path(), kept);
  // Day 2's two packets not made yet, the first made but empty, the first
  // whole and the second not made, made but empty, then the folder's files.
  for (const int at : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(at);
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
    testing_support::CopyTree(kept, dir.path());
    StopAmongRewrites stop(at);
    t.game.fileSystem = &stop;
    EXPECT_THROW(Day("01-06-2027"), StoppedAmongRewrites);
    t.game.fileSystem = &data::SystemFileSystem();
    EXPECT_FALSE(Day("01-06-2027"));  // finished, not run twice
    EXPECT_EQ(league::HostStateFromText(dir.Read(league::kHostFile)).day, 2);
    std::vector<std::string> sent;
    for (const auto& entry : fs::directory_iterator(league::kSentFolder)) {
      sent.push_back(entry.path().filename().string());
      const std::string text = dir.Read(entry.path().string());
      EXPECT_EQ(league::ReadMarketPacket(text, host.publicKey).header.leagueDay, 2) << sent.back();
    }
    EXPECT_EQ(sent.size(), 2u);  // day 1's dropped, day 2's whole
    EXPECT_FALSE(data::ChangeWaiting());
  }
  fs::remove_all(kept);
}

// Fails the read, status look or listing numbered `at` (from 1) with an
// I/O error, as a failing disk would; counts them all.
class FailingReads final : public data::FileSystem {
 public:
  explicit FailingReads(int at) : at_(at) {}
  int calls() const { return calls_; }

  int Open(const std::string& path, int flags, mode_t mode) override {
    // A folder is opened only to sync it, a step of the writes.
    const bool reads = (flags & O_ACCMODE) == O_RDONLY && (flags & O_DIRECTORY) == 0;
    if (reads && Hit()) return Failed();
    return FileSystem::Open(path, flags, mode);
  }
  ssize_t Read(int fd, char* buffer, std::size_t size) override {
    return Hit() ? Failed() : FileSystem::Read(fd, buffer, size);
  }
  int Stat(const std::string& path, struct stat* status) override {
    return Hit() ? Failed() : FileSystem::Stat(path, status);
  }
  int Lstat(const std::string& path, struct stat* status) override {
    return Hit() ? Failed() : FileSystem::Lstat(path, status);
  }
  int Fstat(int fd, struct stat* status) override {
    return Hit() ? Failed() : FileSystem::Fstat(fd, status);
  }
  int ListFolder(const std::string& path, std::vector<std::string>& names) override {
    return Hit() ? Failed() : FileSystem::ListFolder(path, names);
  }

 private:
  bool Hit() { return ++calls_ == at_; }
  static int Failed() {
    errno = EIO;
    return -1;
  }
  int at_;
  int calls_ = 0;
};

// A read that fails stops the league day with a line naming the file, and
// the folder is as before, or, past the commit point, leaves the change
// for the next run to finish; a listing that fails leaves old packets for
// the next run to drop. Either way the next run ends where an unfailed day
// does.
// Run in shards, every third read from its own first, side by side.
constexpr int kShards = 3;
class HostAtEveryRead : public Host, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Shards, HostAtEveryRead, ::testing::Range(0, kShards));

TEST_P(HostAtEveryRead, AFailedReadOrListingInALeagueDayChangesNothingOrIsFinishedNext) {
  ASSERT_TRUE(Day("01-05-2027"));
  ASSERT_EQ(league::TakeReport(Text(Report(2, 1, 1, 1))), 2);  // a report to read
  const fs::path kept = dir.path().string() + "-day1";
  testing_support::CopyTree(dir.path(), kept);
  const auto restore = [&] {
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
    testing_support::CopyTree(kept, dir.path());
  };
  // The packets by name and text (their ranking comes from the reports).
  const auto sent = [&] {
    std::map<std::string, std::string> packets;
    for (const auto& entry : fs::directory_iterator(league::kSentFolder))
      packets[entry.path().filename().string()] = dir.Read(entry.path().string());
    return packets;
  };
  const std::string before = Folder();
  FailingReads uncut(0);
  t.game.fileSystem = &uncut;
  ASSERT_TRUE(Day("01-06-2027"));
  const std::string after = Folder();
  const std::map<std::string, std::string> sent_after = sent();
  ASSERT_GT(uncut.calls(), 0);
  for (int at = 1 + GetParam(); at <= uncut.calls(); at += kShards) {
    SCOPED_TRACE(at);
    restore();
    FailingReads failing(at);
    t.game.fileSystem = &failing;
    bool failed = false, committed = false;
    try {
      Day("01-06-2027");
    } catch (const std::exception& error) {
      failed = true;
      // Past the commit point the change stands: the next run finishes it.
      committed = data::ChangeWaiting();
      if (!committed) {
        // A look that fails inside the change's write fails the write; one
        // at the lock file stops the day before it starts.
        const std::string what = error.what();
        EXPECT_TRUE(what.find(": cannot be read: ") != std::string::npos ||
                    what.starts_with("could not write ") || what.starts_with("twy.lck: "))
            << what;
        EXPECT_EQ(Folder(), before);
      }
    }
    t.game.fileSystem = &data::SystemFileSystem();
    EXPECT_EQ(Day("01-06-2027").has_value(), failed && !committed);
    EXPECT_EQ(Folder(), after);
    EXPECT_EQ(sent(), sent_after);
  }
  fs::remove_all(kept);
}

TEST_F(Host, ReportsAreTakenOnceFromTheirOwnBoard) {
  ASSERT_TRUE(Day("01-05-2027"));  // packets 1 (board 2) and 2 (board 5)
  ASSERT_EQ(league::TakeReport(Text(Report(2, 1, 1, 1))), 2);

  league::BoardReport other_league = Report(5, 1, 1, 2);
  other_league.header.league = "Other League";
  league::BoardReport stranger = Report(5, 1, 1, 2);
  stranger.header.from = 9;
  league::BoardReport future = Report(5, 1, 3, 2);
  const std::string forged = league::BoardReportText(Report(5, 1, 1, 2), boards[0].secretKey);
  const struct {
    std::string text;
    const char* says;
  } refused[] = {
      {Text(Report(2, 1, 1, 1)), "no newer than report 1 already taken"},   // repeated
      {Text(Report(5, 1, 1, 1)), "not one the host sent board 5"},          // board 2's packet
      {Text(other_league), "of the league \"Other League\""},
      {league::BoardReportText(stranger, boards[1].secretKey), "no member"},
      {Text(future), "league day 3, which has not been run"},
      {forged, "signature"},
      {Text(Report(5, 1, 1, 2)).substr(0, 200), ""},
  };
  const std::string before = Folder();
  for (const auto& c : refused) ExpectRefused(c.text, c.says, before);
  // An older report after a newer one is refused too.
  ASSERT_EQ(league::TakeReport(Text(Report(5, 4, 1, 2))), 5);
  EXPECT_THROW(league::TakeReport(Text(Report(5, 3, 1, 2))), league::PacketError);
}

// One intake of a night's reports, all in one change, takes and refuses
// each as TakeReport does one change a report: the second on one packet
// adds only what rose since and is cut to the bound, a repeat and a claim
// past the caps are refused, the books and stored reports end alike.
TEST_F(Host, OneIntakeOfManyReportsEndsAsTakingThemOneByOne) {
  ASSERT_TRUE(Day("01-05-2027"));  // packets 1 (board 2) and 2 (board 5)
  std::vector<std::string> night;
  league::BoardReport two = Report(2, 1, 1, 1);
  two.priceRises[4] = 3;
  night.push_back(Text(two));
  night.push_back(Text(Report(5, 1, 1, 2)));
  two.header.sequence = 2;
  two.priceRises[4] = 7;
  night.push_back(Text(two));
  night.push_back(Text(two));
  league::BoardReport greedy = Report(5, 2, 1, 2);
  greedy.players[0].holdings[0] = "1e9";
  greedy.sharesHeld[0] = 1e9;
  night.push_back(Text(greedy));
  night.push_back(Text(Report(5, 3, 1, 2)));

  const auto files = [] {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator("."))
      if (entry.is_regular_file() && entry.path().filename() != "twy.lck")
        all[entry.path().generic_string()] = std::string(
            std::istreambuf_iterator<char>(std::ifstream(entry.path(), std::ios::binary).rdbuf()),
            {});
    return all;
  };
  const auto before = files();
  const auto restore = [&] {
    for (const auto& [path, text] : files())
      if (!before.count(path)) fs::remove(path);
    for (const auto& [path, text] : before) dir.Write(path, text);
  };
  using Outcome = std::pair<std::string, std::vector<league::RiseClamp>>;
  const auto outcome = [](const std::function<int(std::vector<league::RiseClamp>*)>& take) {
    std::vector<league::RiseClamp> clamps;
    try {
      return Outcome{std::to_string(take(&clamps)), clamps};
    } catch (const league::PacketError& error) {
      return Outcome{error.what(), {}};
    }
  };
  std::vector<Outcome> one_by_one;
  for (const std::string& text : night)
    one_by_one.push_back(outcome([&](auto* clamps) {
      return league::TakeReport(text, data::SystemFileSystem(), {}, clamps);
    }));
  const auto taken_so = files();
  ASSERT_EQ(one_by_one[3].first, "report 2 of board 2 is no newer than report 2 already taken");
  ASSERT_EQ(one_by_one[2].second, (std::vector<league::RiseClamp>{{5, 4, 5}}));
  ASSERT_NE(one_by_one[4].first.find(league::kCheckFailed), std::string::npos);

  restore();
  std::vector<Outcome> at_once;
  league::ChangeLeagueFolder([&](league::LeagueFolder& folder, data::FileChange& change) {
    league::ReportIntake intake(folder, change);
    for (const std::string& text : night)
      at_once.push_back(outcome([&](auto* clamps) { return intake.Take(text, clamps); }));
    intake.Finish();
    return true;
  });
  EXPECT_EQ(at_once, one_by_one);
  auto taken_at_once = files();
  // What a later report replaced, kept for a run stopped before the
  // reports left the inbound: board 2's first report.
  ASSERT_TRUE(taken_at_once.count("./" + std::string(league::kTakenFile)));
  EXPECT_EQ(league::TakenFromText(taken_at_once["./" + std::string(league::kTakenFile)]),
            (std::vector<league::TakenReport>{{2, 1, league::SignatureText(night[0])},
                                              {5, 1, league::SignatureText(night[1])}}));
  taken_at_once.erase("./" + std::string(league::kTakenFile));
  EXPECT_TRUE(taken_at_once == taken_so);
}

TEST_F(Host, PriceRisesAreAddedOnceAndAllotmentsFollowTheWantingBoard) {
  ASSERT_TRUE(Day("01-05-2027"));
  const data::StockTable before = data::ReadStockFile();
  // Board 2 holds 60 of stock 1 and failed to buy more twice (0.2);
  // a second report on the same packet brings one more failure (0.3 in all).
  league::BoardReport report = Report(2, 1, 1, 1);
  report.players[0].holdings[0] = "60";
  report.sharesHeld[0] = 60;
  report.priceRises[0] = 0.2;
  league::TakeReport(Text(report));
  report.header.sequence = 2;
  report.priceRises[0] = 0.3;
  league::TakeReport(Text(report));
  const auto day = Day("01-06-2027");
  ASSERT_TRUE(day);
  const data::StockTable after = data::ReadStockFile();
  EXPECT_NEAR(ValueOf(after[0].price), ValueOf(before[0].price) + 0.3, 1e-9);
  EXPECT_EQ(ValueOf(after[1].price), ValueOf(before[1].price));
  EXPECT_EQ(after[0].sharesHeld, "60");

  const league::MarketPacket to2 = league::ReadMarketPacket(dir.Read(day->packets[0]), host.publicKey);
  const league::MarketPacket to5 = league::ReadMarketPacket(dir.Read(day->packets[1]), host.publicKey);
  const double issued = ValueOf(after[0].sharesIssued);
  // Board 2 wants more and gets three parts of the free shares, but board
  // 5 may still trade on half, so board 2 rises only into what is left.
  EXPECT_EQ(to2.allotment[0], issued - std::floor(issued / 2));
  EXPECT_EQ(to5.allotment[0], std::floor((issued - 60) / 4));
  // Ranked at today's prices; board 5, which sent nothing, is named.
  data::Player row;
  row.cash = "100";
  row.holdings.fill("0");
  row.holdings[0] = "60";
  EXPECT_EQ(to2.ranking, (std::vector<league::RankedInvestor>{
                             {"Player of 2", 2, data::NetWorthOf(after, row)}}));
  EXPECT_EQ(to2.boards,
            (std::vector<league::BoardName>{{2, "Harbour BBS"}, {5, "Far Shore"}}));
  EXPECT_EQ(to2.standings,
            (std::vector<league::BoardStanding>{{5, league::StandingKind::kNoReport, ""}}));
}

// Each packet says which boards the ranking lacks or shows from an older
// report, and why; an old report's players are valued at today's prices.
TEST_F(Host, TheStandingsNameEachBoardApartWithWhy) {
  // Before the first market both boards report on their own markets.
  league::TakeReport(Text(Report(2, 1, 0, 0)));
  const auto first = Day("01-05-2027");
  ASSERT_TRUE(first);
  league::MarketPacket packet = league::ReadMarketPacket(dir.Read(first->packets[0]), host.publicKey);
  EXPECT_TRUE(packet.ranking.empty());
  EXPECT_EQ(packet.standings, (std::vector<league::BoardStanding>{
                                  {2, league::StandingKind::kNotInMarket, ""},
                                  {5, league::StandingKind::kNoReport, ""}}));
  EXPECT_EQ(packet.boards,
            (std::vector<league::BoardName>{{2, "Harbour BBS"}, {5, "Far Shore"}}));

  // Both apply day 1 (run on 01-05-2027) and report at once; board 2 then
  // reports again after the day's trading, on 01-06-2027; board 5 does not.
  league::BoardReport two = Report(2, 2, 1, 1);
  two.madeDate = "01-05-2027";
  two.madeTime = "00:30";
  league::TakeReport(Text(two));
  two.header.sequence = 3;
  two.madeDate = "01-06-2027";
  two.madeTime = "00:00";
  league::TakeReport(Text(two));
  league::BoardReport five = Report(5, 1, 1, 2);
  five.madeDate = "01-05-2027";
  five.madeTime = "23:59";
  five.players[0].holdings[3] = "10";
  five.sharesHeld[3] = 10;
  league::TakeReport(Text(five));
  const auto second = Day("01-06-2027");
  ASSERT_TRUE(second);
  packet = league::ReadMarketPacket(dir.Read(second->packets[1]), host.publicKey);
  EXPECT_EQ(packet.standings, (std::vector<league::BoardStanding>{
                                  {5, league::StandingKind::kStale, "01-05-2027"}}));
  ASSERT_EQ(packet.ranking.size(), 2u);
  data::Player row;
  row.cash = "100";
  row.holdings.fill("0");
  row.holdings[3] = "10";
  EXPECT_EQ(packet.ranking[0],
            (league::RankedInvestor{"Player of 5", 5, data::NetWorthOf(data::ReadStockFile(), row)}));

  // Board 5 left and joined again: no market applied since, not ranked.
  league::BoardReport again = Report(5, 2, 0, 0);
  again.madeDate = "01-07-2027";
  again.madeTime = "00:00";
  league::TakeReport(Text(again));
  // A board the books keep that is no member any more.
  std::map<int, league::BoardBook> books =
      league::BooksFromText(dir.Read(league::kAllotmentsFile));
  books[9].board = 9;
  dir.Write(league::kAllotmentsFile, league::BooksText(books));
  const auto third = Day("01-07-2027");
  ASSERT_TRUE(third);
  packet = league::ReadMarketPacket(dir.Read(third->packets[0]), host.publicKey);
  // Board 2's last report applied day 1, not day 2: stale too.
  EXPECT_EQ(packet.standings, (std::vector<league::BoardStanding>{
                                  {2, league::StandingKind::kStale, "01-06-2027"},
                                  {5, league::StandingKind::kNotInMarket, ""},
                                  {9, league::StandingKind::kLeft, ""}}));
  EXPECT_EQ(packet.ranking.size(), 1u);
  EXPECT_EQ(packet.ranking[0].board, 2);
}

// A member's sysop holds the board's key and can sign anything: a report
// counts only when its claims fit the host's own books.
TEST_F(Host, AReportClaimingMoreThanItsBooksAllowIsRefusedAndCountsNothing) {
  ASSERT_TRUE(Day("01-05-2027"));  // 5000 of every stock allotted to each board
  const auto claim = [&](const std::function<void(league::BoardReport&)>& change) {
    league::BoardReport report = Report(2, 1, 1, 1);
    report.players.push_back(report.players[0]);
    report.players[1].playerName = "Second of 2";
    change(report);
    return Text(report);
  };
  const struct {
    std::string text;
    const char* says;
  } refused[] = {
      {claim([](auto& r) {
         r.players[0].holdings[4] = "999999";
         r.sharesHeld[4] = 999999;
       }),
       "player 1 (Player of 2) holds 999999 of stock 5, more than the 5000 the board may "
       "trade on"},
      {claim([](auto& r) { r.sharesHeld[4] = 999999; }),
       "its held line says 999999 of stock 5, its players hold 0"},
      {claim([](auto& r) {
         r.players[1].holdings[4] = "5000.5";
         r.sharesHeld[4] = 5000.5;
       }),
       "player 2 (Second of 2) holds 5000.5 of stock 5, more than the 5000"},
      {claim([](auto& r) {
         r.players[0].holdings[4] = r.players[1].holdings[4] = "2500.5";
         r.sharesHeld[4] = 5001;
       }),
       "its players hold 5001 of stock 5, more than the 5000"},
      {claim([](auto& r) { r.sharesIssued[4] = 5000.5; }),
       "it trades on 5000.5 of stock 5, more than the 5000"},
      {claim([](auto& r) { r.players[1].playerName = "Player of 2"; }),
       "player 2's name is player 1's too"},
      {claim([](auto& r) { r.players[1].cash = "-.01"; }),
       "player 2 (Second of 2) has -0.01 in cash"},
      {claim([](auto& r) {
         r.players[0].holdings[4] = "-1";
         r.players[1].holdings[4] = "1";
       }),
       "player 1 (Player of 2) holds -1 of stock 5"},
      {claim([](auto& r) { r.players[0].netWorth = -1; }),
       "player 1 (Player of 2) has a net worth of -1"},
  };
  const std::string before = Folder();
  for (const auto& c : refused)
    ExpectRefused(c.text, c.says, before,
                  "report 1 of board 2 (Harbour BBS) fails the host's check: ");
  // Every share the board may trade on, and no more: taken.
  league::BoardReport all = Report(2, 1, 1, 1);
  all.players[0].holdings[4] = "5000";
  all.sharesHeld[4] = 5000;
  all.sharesIssued[4] = 5000;
  ASSERT_EQ(league::TakeReport(Text(all)), 2);
  const auto day = Day("01-06-2027");
  ASSERT_TRUE(day);
  const data::StockTable stocks = data::ReadStockFile();
  EXPECT_EQ(stocks[4].sharesHeld, "5000");
  // Board 5 may still trade on its 5000, so board 2 has nothing more to rise into.
  const league::MarketPacket to2 =
      league::ReadMarketPacket(dir.Read(day->packets[0]), host.publicKey);
  EXPECT_EQ(to2.allotment[4], 5000);
}

// Counts of a report are in the shares of the market it applied: a split
// since doubles them, as it doubled the allotments.
TEST_F(Host, ClaimsAreMeasuredInTodaysSharesAfterASplit) {
  ASSERT_TRUE(Day("01-05-2027"));
  data::StockTable stocks = data::ReadStockFile();
  stocks[4].price = "150";  // splits on the next day (the split draw hits)
  testing_support::CommitFile(data::kStockFile, data::StockFileText(stocks));
  const auto day = Day("01-06-2027");
  ASSERT_TRUE(day);
  ASSERT_NE(std::find(day->events.begin(), day->events.end(),
                      league::StockEvent{2, 5, league::EventKind::kSplit}),
            day->events.end());
  // Board 2 still trades on day 1's packet: 5000 then, 10000 in today's shares.
  const auto holding = [&](std::int64_t sequence, const char* held) {
    league::BoardReport report = Report(2, sequence, 1, 1);
    report.players[0].holdings[4] = held;
    report.sharesHeld[4] = ValueOf(held);
    return Text(report);
  };
  EXPECT_THROW(league::TakeReport(holding(1, "5000.5")), league::PacketError);
  EXPECT_EQ(league::TakeReport(holding(2, "5000")), 2);
}

// Failed purchases raise a price 0.10 each: one board's rises of a stock in
// one league day count up to the host's bound (5.00 by default, what 50
// failed purchases bring), and each report cut short says so.
TEST_F(Host, OneBoardsRisesOfAStockInALeagueDayAreBounded) {
  constexpr double kFailed = 0.100000001490116;  // the single-precision 0.1
  const struct {
    std::vector<double> reported;  // the rises of stock 5, report after report, one packet
    double counted;
    std::vector<league::RiseClamp> clamps;  // of the last report
    double bound = league::kDefaultMaxRise;
  } cases[] = {
      {{1000}, 5, {{5, 1000, 5}}},
      {{1e12}, 5, {{5, 1e12, 5}}},
      {{50 * kFailed}, 50 * kFailed, {}},
      {{51 * kFailed}, 5, {{5, 51 * kFailed, 5}}},
      {{5.0051}, 5, {{5, 5.0051, 5}}},  // just past the half cent over the bound
      {{5.0045}, 5.0045, {}},           // just below it
      {{league::kDefaultMaxRise + league::kRiseSlack},  // at it
       league::kDefaultMaxRise + league::kRiseSlack,
       {}},
      {{3, 7}, 5, {{5, 4, 5}}},         // two reports on the same packet: 3, then 4 more
      {{3, 4.5}, 4.5, {}},
      {{26 * kFailed}, 2.5, {{5, 26 * kFailed, 2.5}}, 2.5},  // the host's own bound
      {{25 * kFailed}, 25 * kFailed, {}, 2.5},
  };
  ASSERT_TRUE(Day("01-05-2027"));
  std::int64_t sequence = 0;
  std::int64_t applied = 1;  // board 2's packet of the last day
  int date = 0;              // 01-10-2027 on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported.back());
    const data::StockTable before = data::ReadStockFile();
    const std::int64_t last_day = league::HostStateFromText(dir.Read(league::kHostFile)).day;
    std::vector<league::RiseClamp> clamps;
    for (const double rise : c.reported) {
      league::BoardReport report = Report(2, ++sequence, last_day, applied);
      report.priceRises[4] = rise;
      league::TakeReport(Text(report), data::SystemFileSystem(), {c.bound, 0}, &clamps);
    }
    EXPECT_EQ(clamps, c.clamps);
    const auto day = Day("01-1" + std::to_string(date++) + "-2027");
    ASSERT_TRUE(day);
    applied = league::ReadHeader(dir.Read(day->packets[0])).sequence;
    // A rise not whole in single precision leaves a trace in the next day's trend.
    EXPECT_NEAR(ValueOf(data::ReadStockFile()[4].price), ValueOf(before[4].price) + c.counted,
                1e-6);
  }
}

// The ranking every board shows: a player whose cash or net worth (at the
// league's prices of the day) is beyond the host's bound (1000 times the
// league's starting cash of 5000 by default) is kept out of it; the report
// is still taken. The net worth a report claims counts for nothing.
TEST_F(Host, PlayersBeyondTheBoundAreKeptOutOfTheRanking) {
  ASSERT_TRUE(Day("01-05-2027"));
  league::BoardReport report = Report(2, 1, 1, 1);
  const auto player = [&](const char* name, const char* cash, const char* shares) {
    league::ReportedPlayer p = report.players[0];
    p.playerName = name;
    p.cash = cash;
    p.holdings[0] = shares;
    p.netWorth = 1e15f;
    return p;
  };
  report.players = {player("Rich Forger", "1E+15", "0"),
                    player("Cash At Bound", "5000000", "0"),
                    player("Cash Past Bound", "5000000.01", "0"),
                    player("Worth At Bound", "0", "10"),
                    player("Worth Past Bound", "0", "11")};
  report.sharesHeld[0] = 21;
  ASSERT_EQ(league::TakeReport(Text(report)), 2);
  const auto day = Day("01-06-2027");
  ASSERT_TRUE(day);
  league::MarketPacket packet =
      league::ReadMarketPacket(dir.Read(day->packets[1]), host.publicKey);
  const auto worth = [&](const char* shares) {
    data::Player row;
    row.cash = "0";
    row.holdings.fill("0");
    row.holdings[0] = shares;
    return data::NetWorthOf(packet.stocks, row);
  };
  EXPECT_EQ(packet.ranking, (std::vector<league::RankedInvestor>{{"Cash At Bound", 2, 5e6f},
                                                                 {"Worth Past Bound", 2, worth("11")},
                                                                 {"Worth At Bound", 2, worth("10")}}));

  // The same report against a bound of the net worth of 10 shares.
  t.clock.date = "01-07-2027";
  t.random.draws.assign(31, 0.5);
  t.random.draws[0] = 9.5 / 90;
  t.random.used = 0;
  const auto bounded = league::LeagueDay(t.game, 7, {league::kDefaultMaxRise, worth("10")});
  ASSERT_TRUE(bounded);
  packet = league::ReadMarketPacket(dir.Read(bounded->packets[1]), host.publicKey);
  EXPECT_EQ(packet.ranking,
            (std::vector<league::RankedInvestor>{{"Worth At Bound", 2, worth("10")}}));
}

// A board that bought up to an old allotment before it applied a smaller
// one still trades on the shares it was issued then, though it sold some
// since: they stay out of every other board's reach.
TEST_F(Host, SharesABoardStillTradesOnStayReservedForIt) {
  ASSERT_TRUE(Day("01-05-2027"));  // packets 1 (board 2) and 2 (board 5): 5000 of stock 5 each
  league::BoardReport wanting = Report(5, 1, 1, 2);
  wanting.players[0].holdings[4] = "4600";
  wanting.sharesHeld[4] = 4600;
  wanting.sharesIssued[4] = 5000;
  ASSERT_EQ(league::TakeReport(Text(wanting)), 5);
  const auto second = Day("01-06-2027");  // board 2 gets less, board 5 its 5000
  ASSERT_TRUE(second);
  const league::MarketPacket smaller =
      league::ReadMarketPacket(dir.Read(second->packets[0]), host.publicKey);
  ASSERT_LT(smaller.allotment[4], 5000);
  // Board 2 bought all 5000 on packet 1, then applied the smaller packet
  // (its shares issued stay 5000) and sold 4000.
  league::BoardReport sold = Report(2, 1, 2, smaller.header.sequence);
  sold.players[0].holdings[4] = "1000";
  sold.sharesHeld[4] = 1000;
  sold.sharesIssued[4] = 5000;
  ASSERT_EQ(league::TakeReport(Text(sold)), 2);
  const auto third = Day("01-07-2027");
  ASSERT_TRUE(third);
  const league::MarketPacket to5 =
      league::ReadMarketPacket(dir.Read(third->packets[1]), host.publicKey);
  // Board 2 may buy back its 4000: board 5 gets none of them.
  EXPECT_LE(to5.allotment[4] + 5000, ValueOf(data::ReadStockFile()[4].sharesIssued));
  // And board 2's report of buying them back is taken.
  league::BoardReport bought = sold;
  bought.header.sequence = 2;
  bought.players[0].holdings[4] = "5000";
  bought.sharesHeld[4] = 5000;
  EXPECT_EQ(league::TakeReport(Text(bought)), 2);
}

TEST(LeagueFolderFiles, ReadBackEqualAndRefuseDamage) {
  std::map<int, league::BoardBook> books;
  league::BoardBook& book = books[7];
  book.board = 7;
  book.reportSequence = 12;
  book.reportsTaken = 3;
  book.pendingRises[4] = 0.30000000000000004;
  book.sent = {{3, 40, {}}, {4, 47, {}}};
  book.sent[1].allotment[14] = 1234.5;
  EXPECT_EQ(league::BooksFromText(league::BooksText(books)), books);
  const std::vector<league::StockEvent> events = {{3, 1, league::EventKind::kFold},
                                                  {4, 15, league::EventKind::kSplit}};
  EXPECT_EQ(league::EventsFromText(league::EventsText(events)), events);
  const league::HostState state{kLeague, 9, 300, "01-05-2027", 8};
  EXPECT_EQ(league::HostStateFromText(league::HostStateText(state)), state);

  const std::string sent_line = "sent,7,4,47" + std::string(",0") + ",0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
  const struct {
    std::string text;
    const char* says;
  } damaged[] = {
      {sent_line, "line 1: a sent line must follow its board's line"},
      {league::BooksText(books) + league::BooksText(books), "line 4: board 7 twice"},
      {"board,7,1,1,x,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n", "\"x\" is no amount"},
      {"board,256,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n", "no number from 0 to 255"},
      {"board,7,1,1\r\n", "4 fields where 19 belong"},
      // What it echoes of the file shows a control byte as '?': one line.
      {"board,7\r@,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n", "\"7?@\" is no number from 0"},
      {"board,7,1,1,\x1b]52;c;x\a,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n", "\"?]52;c;x?\" is no amount"},
  };
  try {
    league::MembersFromText("2,1:2\r3/4,KEY,Far Shore\r\n");
    ADD_FAILURE() << "read an address with a CR in it";
  } catch (const data::FileError& error) {
    EXPECT_NE(std::string(error.what()).find("\"1:2?3/4\" is no FTN address"), std::string::npos)
        << error.what();
  }
  for (const auto& c : damaged) {
    try {
      league::BooksFromText(c.text);
      ADD_FAILURE() << "read: " << c.text;
    } catch (const data::FileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
  EXPECT_THROW(league::EventsFromText("4,16,split\r\n"), data::FileError);
  EXPECT_THROW(league::EventsFromText("4,1,split\r\n3,1,fold\r\n"), data::FileError);
  EXPECT_THROW(league::HostStateFromText("league,X\r\nday,1\r\n"), data::FileError);
  for (const char* date : {"1-05-2027", "01/05/2027", "01-05-27", "0a-05-2027", "01-05-20277"})
    EXPECT_THROW(league::HostStateFromText(league::HostStateText({kLeague, 9, 300, date, 8})),
                 data::FileError)
        << date;
  EXPECT_EQ(league::HostStateFromText(league::HostStateText({kLeague, 0, 0, "", 0})).lastDate, "");

  const std::vector<league::TakenReport> taken = {{2, 7, std::string(128, 'a')},
                                                  {255, 1, std::string(128, 'F')}};
  EXPECT_EQ(league::TakenFromText(league::TakenText(taken)), taken);
  for (const std::string& line : {"2,7," + std::string(127, 'a'), "0,7," + std::string(128, 'a'),
                                  "2,7," + std::string(127, 'a') + "g", std::string("2,7")})
    EXPECT_THROW(league::TakenFromText(line + "\r\n"), data::FileError) << line;
}

// A board whose holdings reach 90% of the allotment it trades on wants
// more, and gets three parts of the free shares to another's one: at 4500
// of 5000 board 5 wants (board 2 gets a quarter of the 5500 free), at 4499
// it does not (board 2 gets half of the 5501).
class HostNearCap : public Host,
                    public ::testing::WithParamInterface<std::pair<const char*, double>> {};
INSTANTIATE_TEST_SUITE_P(Held, HostNearCap,
                         ::testing::Values(std::pair{"4499", 2750.0}, std::pair{"4500", 1375.0}));

TEST_P(HostNearCap, ABoardAtNinetyPercentOfItsAllotmentWantsMore) {
  const auto [held, to_other] = GetParam();
  ASSERT_TRUE(Day("01-05-2027"));  // 5000 of stock 5 to each board, of 10000
  league::BoardReport report = Report(5, 1, 1, 2);
  report.players[0].holdings[4] = held;
  report.sharesHeld[4] = ValueOf(held);
  report.sharesIssued[4] = 5000;
  ASSERT_EQ(league::TakeReport(Text(report)), 5);
  const auto day = Day("01-06-2027");
  ASSERT_TRUE(day);
  const league::MarketPacket to2 =
      league::ReadMarketPacket(dir.Read(day->packets[0]), host.publicKey);
  EXPECT_EQ(to2.allotment[4], to_other);
}

// Wanting more is measured against an allotment in use: a board added
// since, with none yet, is no board at 90% of it, so the free shares are
// shared one part each.
TEST_F(Host, ABoardWithNoAllotmentYetDoesNotWantMore) {
  ASSERT_TRUE(Day("01-05-2027"));  // 5000 of every stock to boards 2 and 5
  dir.Write(league::kMembersFile,
            league::MembersText({{2, "Harbour BBS", "1:234/5", boards[0].publicKey},
                                 {5, "Far Shore", "2:5/7.1", boards[1].publicKey},
                                 {7, "New Board", "1:234/7", league::MakeKeyPair().publicKey}}));
  const auto day = Day("01-06-2027");
  ASSERT_TRUE(day);
  const league::MarketPacket to2 =
      league::ReadMarketPacket(dir.Read(day->packets[0]), host.publicKey);
  EXPECT_EQ(to2.allotment[4], 3333);  // a third of 10000, not one part in five
}

// Boards 1 and 255, the ends of the board numbers: a report of each taken
// before is known again as taken, so a receive stopped before it took it
// out of the inbound does not set it aside.
TEST_F(Host, ReportsOfTheFirstAndLastBoardNumbersAreKnownAsTakenAlready) {
  dir.Write(league::kMembersFile,
            league::MembersText({{1, "First Board", "1:234/5", boards[0].publicKey},
                                 {255, "Last Board", "2:5/7.1", boards[1].publicKey}}));
  ASSERT_TRUE(Day("01-05-2027"));  // packets 1 (board 1) and 2 (board 255)
  const std::string first = league::BoardReportText(Report(1, 1, 1, 1), boards[0].secretKey);
  const std::string last = league::BoardReportText(Report(255, 1, 1, 2), boards[1].secretKey);
  ASSERT_EQ(league::TakeReport(first), 1);
  ASSERT_EQ(league::TakeReport(last), 255);
  league::ChangeLeagueFolder([&](league::LeagueFolder& folder, data::FileChange& change) {
    league::ReportIntake intake(folder, change);
    EXPECT_TRUE(intake.TakenAlready(first, league::ReadPacketHead(first)));
    EXPECT_TRUE(intake.TakenAlready(last, league::ReadPacketHead(last)));
    return false;
  });
}

TEST(LeagueFolderFiles, BoardAndLeagueNames) {
  EXPECT_TRUE(league::IsBoardName("Harbour BBS"));
  EXPECT_TRUE(league::IsBoardName(std::string(league::kMaxBoardName, 'x')));
  EXPECT_TRUE(league::IsBoardName("Caf\x82"));  // CP437 is fine
  for (const std::string& bad : {std::string(), std::string(league::kMaxBoardName + 1, 'x'),
                                std::string(" Lead"), std::string("A,B"), std::string("Bell\a")})
    EXPECT_FALSE(league::IsBoardName(bad)) << bad;
  EXPECT_FALSE(league::IsLeagueName("Caf\x82"));
  EXPECT_TRUE(league::IsLeagueName(std::string(league::kMaxLeagueName, 'x')));
  EXPECT_FALSE(league::IsLeagueName(std::string(league::kMaxLeagueName + 1, 'x')));
}

}  // namespace
