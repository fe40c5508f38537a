// The host's league folder: the league day as one change, reports taken
// in at most once and only from their own board, the folder's files read
// back equal and refused whole when damaged.
#include "league/host.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>

#include "data/data_files.h"
#include "data/file_change.h"
#include "data/file_error.h"
#include "data/file_system.h"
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
  std::optional<league::LeagueDayResult> Day(const std::string& date) {
    t.clock.date = date;
    t.random.draws.assign(31, 0.5);
    t.random.draws[0] = 9.5 / 90;
    t.random.used = 0;
    return league::LeagueDay(t.game);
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

  testing_support::TempDir dir;
  testing_support::TestGame t;
  league::KeyPair host = league::MakeKeyPair();
  league::KeyPair boards[2] = {league::MakeKeyPair(), league::MakeKeyPair()};
};

TEST_F(Host, LeagueDayWritesEveryBoardsPacketOnceADate) {
  const auto first = Day("01-05-2027");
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
  ASSERT_TRUE(Day("01-06-2027"));
  EXPECT_EQ(league::HostStateFromText(dir.Read(league::kHostFile)).day, 2);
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
        // A look that fails inside the change's write fails the write.
        const std::string what = error.what();
        EXPECT_TRUE(what.find(": cannot be read: ") != std::string::npos ||
                    what.starts_with("could not write "))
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
  for (const auto& c : refused) {
    try {
      league::TakeReport(c.text);
      ADD_FAILURE() << "taken: " << c.says;
    } catch (const league::PacketError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
    EXPECT_EQ(Folder(), before) << c.says;
  }
  // An older report after a newer one is refused too.
  ASSERT_EQ(league::TakeReport(Text(Report(5, 4, 1, 2))), 5);
  EXPECT_THROW(league::TakeReport(Text(Report(5, 3, 1, 2))), league::PacketError);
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
  EXPECT_EQ(to2.ranking, (std::vector<league::RankedInvestor>{{"Player of 2", 2, 2000.0f}}));
  EXPECT_EQ(to2.boards, (std::vector<league::BoardName>{{2, "Harbour BBS"}}));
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
  };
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
}

TEST(LeagueFolderFiles, NamesAndAddresses) {
  for (const char* good : {"1:234/5", "2:5/7.1", "65535:65535/65535.65535"})
    EXPECT_TRUE(league::IsFtnAddress(good)) << good;
  for (const char* bad : {"", "0:1/1", "1:1", "1:1/1.", "65536:1/1", "1:1/1 ", "a:1/1"})
    EXPECT_FALSE(league::IsFtnAddress(bad)) << bad;
  EXPECT_TRUE(league::IsBoardName("Harbour BBS"));
  EXPECT_TRUE(league::IsBoardName(std::string(league::kMaxBoardName, 'x')));
  EXPECT_TRUE(league::IsBoardName("Caf\x82"));  // CP437 is fine
  for (const std::string& bad : {std::string(), std::string(league::kMaxBoardName + 1, 'x'),
                                std::string(" Lead"), std::string("A,B"), std::string("Bell\a")})
    EXPECT_FALSE(league::IsBoardName(bad)) << bad;
  EXPECT_FALSE(league::IsLeagueName("Caf\x82"));
}

}  // namespace
