// A member board applying the host's market packets and reporting back, on
// the small test world: at most once, oldest events first, the first packet
// selling the lone board's holdings, league.dat kept with the tables.
#include "league/member.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>
#include <filesystem>

#include "data/data_files.h"
#include "data/file_change.h"
#include "data/file_error.h"
#include "data/number_text.h"
#include "league/keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"
#include "tests/support/commit_file.h"

namespace {

using testing_support::TempDir;
using testing_support::TestGame;

// The small world's market with the league's prices: every price 20.
league::MarketPacket Packet(std::int64_t day, std::int64_t sequence) {
  // Reads the stock and day files of the working directory, so the folder must hold them before
  // the call. Fields not set below pass through from those files.
  league::MarketPacket packet;
  // The two numbers after the league's name are the sending and the receiving side: 0 is the host
  // and 3 the board. A board's report carries them the other way round, 3 then 0.
  packet.header = {league::PacketKind::kMarket, "Harbour League", 0, 3, day, sequence};
  packet.stocks = data::ReadStockFile();
  for (data::Stock& stock : packet.stocks) {
    stock.price = "20";
    stock.sharesIssued = "50000";  // the league's: never a member's
    // Another count that must not reach the member's table: the tests expect sharesHeld to be
    // summed from the board's own players instead.
    stock.sharesHeld = "12345";
  }
  packet.day = data::ReadDayFile();
  packet.day.lastMarketDate = "01-06-2027";
  packet.day.topStory = "League story";
  // What sharesIssued becomes for each stock, unless the players hold more than 1000 of it.
  packet.allotment.fill(1000);
  // One name holds a comma on purpose, as it goes through league.dat's comma-separated lines. Both
  // net worths are exact in a float, so the ranking can be compared with == after the round trip.
  packet.ranking = {{"Jane Doe", 3, 12345.5f}, {"Zed, the Bold", 7, 99.25f}};
  packet.boards = {{3, "Harbour BBS"}, {7, "Far Shore"}};
  packet.standings = {{7, league::StandingKind::kStale, "01-04-2027"}};
  return packet;
}

// A fresh copy of the small world for each test, with the temporary folder as the working
// directory, since the league and data calls use relative paths. Tests look at results by reading
// the files back, not through the game's memory, so a change that was never committed shows as a
// failure.
struct Member : ::testing::Test {
  void SetUp() override {
    dir.CopyFrom(std::filesystem::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small");
    t.game.tablesInFiles = true;
  }
  // The tables as the files hold them now.
  static data::PlayerTable Players() { return data::ReadPlayerFile(); }
  static data::StockTable Stocks() { return data::ReadStockFile(); }
  // The four files a market packet may change, joined into one string: equal strings before and
  // after a call mean that not a byte of them moved. Used once league.dat exists.
  std::string Files() const {
    return dir.Read("stock.dat") + dir.Read("trduser.dat") + dir.Read("dayfile.dat") +
           dir.Read("league.dat");
  }
  // Declared before `t`, so it is made first and destroyed last: the folder outlives the game that
  // works in it.
  TempDir dir;
  TestGame t;
};

// Needs no game files, only a folder for league.dat. Equality is LeagueState's defaulted ==, so a
// field added to the struct is compared here without further work, but is tested only once it is
// given a value other than its default.
TEST(LeagueState, TextReadsBackEqual) {
  TempDir dir;
  league::LeagueState state;
  state.appliedDay = 12;
  state.appliedSequence = 40;
  state.reportSequence = 9;
  state.seeded = false;
  // 12345.67 and 0.1 have no exact float, so the text must carry enough digits to give the same
  // float back. The name comes last on its line, which lets it hold a comma; 255 is the highest
  // board number the reader takes.
  state.ranking = {{"Jane Doe", 3, 12345.67f}, {"Comma, Name", 255, 0.1f}, {"X", 1, -5.5f}};
  state.boards = {{3, "Harbour BBS"}, {255, "Far, Shore"}};
  // Only the stale standing has a date. The others still write their empty third field, as the
  // reader refuses a standing line with two.
  state.standings = {{3, league::StandingKind::kStale, "01-05-2027"},
                     {7, league::StandingKind::kNoReport, ""},
                     {8, league::StandingKind::kNotInMarket, ""},
                     {255, league::StandingKind::kLeft, ""}};
  // Prices are text and must come back as they were: the leading space may not be trimmed.
  for (int s = 0; s < data::kStockCount; ++s) state.appliedPrices[s] = " " + std::to_string(s) + ".5";
  dir.Write("league.dat", league::LeagueStateText(state));
  EXPECT_EQ(league::ReadLeagueState(), state);
  // With the marks a leave keeps (a file without them reads as above).
  state.league = "Harbour League";
  state.leftSequence = 38;
  // Halves are exact in a double, so == holds; stock 1 gets 0 and the last stock 350007.
  for (int s = 0; s < data::kStockCount; ++s) state.leagueIssued[s] = 25000.5 * s;
  dir.Write("league.dat", league::LeagueStateText(state));
  EXPECT_EQ(league::ReadLeagueState(), state);
}

// Follows one board through apply, leave and rejoin. The sequence of the last packet must survive
// in leftSequence although the applied marks go back to 0, otherwise an old packet would bring its
// allotment back.
TEST_F(Member, AfterALeaveOnlyPacketsNewerThanTheLastAppliedAreTaken) {
  ASSERT_EQ(league::ApplyMarketPacket(t.game, Packet(5, 17)), league::ApplyResult::kApplied);
  league::LeagueState state = league::ReadLeagueState();
  EXPECT_EQ(state.league, "Harbour League");
  // The league's count from the packet's stock table, while the board's own stock.dat got the
  // allotment of 1000.
  EXPECT_EQ(state.leagueIssued[0], 50000);
  data::StockTable stocks = Stocks();
  data::PlayerTable players = Players();
  // Changed in memory only, as are the stock tables below: the files still hold what the packet
  // left, with no shares held.
  players.rows[0].holdings[1] = "1200";  // more than the allotment of 1000 (a split since)
  // Sums sharesHeld anew from the players and raises sharesIssued to the league's count: stock 2
  // had 1000 issued and 1200 held, and ends with 50000.
  league::GiveBackMarket(stocks, players, state);
  EXPECT_EQ(stocks[0].sharesIssued, "50000");
  EXPECT_EQ(stocks[1].sharesHeld, "1200");
  EXPECT_EQ(stocks[1].sharesIssued, "50000");
  state.leagueIssued[1] = 0;  // a file without the league's counts: never below the holdings
  // With a league count of 0 the 50000 already issued stays, so giving back does not shrink a
  // market.
  league::GiveBackMarket(stocks, players, state);
  EXPECT_EQ(stocks[1].sharesIssued, "50000");
  stocks[1].sharesIssued = "1000";
  // Now 1000 are issued, the league's count is 0 and 1200 are held: the holdings win, so no player
  // owns shares that were not issued.
  league::GiveBackMarket(stocks, players, state);
  EXPECT_EQ(stocks[1].sharesIssued, "1200");

  // The applied sequence 17 moves to leftSequence and is itself cleared.
  const league::LeagueState left = league::LeftState(league::ReadLeagueState());
  EXPECT_EQ(left.appliedSequence, 0);
  EXPECT_EQ(left.leftSequence, 17);
  // Sequences count within one league, so the marks of Harbour League mean nothing in another: the
  // result equals a join with no earlier state.
  EXPECT_EQ(league::JoinedState(left, "Other League"), league::JoinedState(std::nullopt, "Other League"));
  const league::LeagueState joined = league::JoinedState(left, "Harbour League");
  EXPECT_EQ(joined.leftSequence, 17);
  dir.Write("league.dat", league::LeagueStateText(joined));
  const std::string files = Files();
  // appliedSequence is 0 here, so these are refused by leftSequence alone: 16 and 17 are not above
  // 17, while 18 below is.
  for (const std::int64_t old : {16, 17})
    EXPECT_EQ(league::ApplyMarketPacket(t.game, Packet(5, old)), league::ApplyResult::kAlreadyApplied);
  EXPECT_EQ(Files(), files);
  std::string logged;
  // Rejoining starts from nothing applied, so this counts as a first packet again and sells the
  // holdings.
  ASSERT_EQ(league::ApplyMarketPacket(t.game, Packet(6, 18), &logged), league::ApplyResult::kApplied);
  EXPECT_NE(logged.find("this board's first market"), std::string::npos) << logged;
}

TEST(LeagueState, DamagedFilesAreRefusedNamingTheLine) {
  TempDir dir;
  league::LeagueState good;
  // A sound file to which optional lines can be added: in the cases below that append to it, the
  // appended text is the only damage.
  const std::string text = league::LeagueStateText(good);
  std::string many;
  // The <= makes one investor more than the limit: 21 lines, P0 to P20, where 20 are allowed.
  for (int i = 0; i <= league::kRankingSize; ++i) many += "investor: 1,5,P" + std::to_string(i) + "\r\n";
  // `says` is a fragment of the expected message, enough to show which check refused the file. The
  // case with a NUL byte gives its length, 14, because a string made from a plain literal would
  // end at the NUL.
  const struct {
    std::string content;
    std::string says;
  } cases[] = {
      {"", "line 0"},
      {"TRADEWYN LEAGUE STATE 2\r\n", "does not start with"},
      {text.substr(0, text.find("report:")), "ends before its \"report\" line"},
      {"TRADEWYN LEAGUE STATE 1\r\napplied: 1\r\n", "expected 2 fields"},
      {"TRADEWYN LEAGUE STATE 1\r\napplied: -1,0\r\n", "no whole number"},
      {"TRADEWYN LEAGUE STATE 1\r\napplied: 1x,0\r\n", "no whole number"},
      {text + "investor: 1,inf,P\r\n", "no net worth"},
      {text + "investor: 256,5,P\r\n", "no whole number from 0 to 255"},
      {text + "board: 1,\r\n", "a name must be 1 to"},
      {text + "board: 1," + std::string(league::kMaxBoardName + 1, 'b') + "\r\n", "a name must"},
      {text + many, "more than 20 investors"},
      {text + "colour: blue\r\n", "expected a \"board:\", \"investor:\" or \"standing:\" line"},
      {text + "standing: 3,4,\r\n", "no whole number from 0 to 3"},
      {text + "standing: 3,1\r\n", "expected 3 fields"},
      {text + "standing: 3,1," + std::string(25, '1') + "\r\n", "a date is longer than a date"},
      {text + "left: 3\r\nleft: 4\r\n", "a second \"left:\" line"},
      {text + "left: -3\r\n", "no whole number"},
      {text + "league:  Padded\r\n", "is no league name"},
      {text + "issued: 1,2\r\n", "expected 15 fields"},
      {text + "issued: 1,1,1,1,1,1,1,1,1,1,1,1,1,1,-1\r\n", "no number of shares"},
      {text + std::string("board: 1,A\0B\r\n", 14), "NUL byte"},
      // What it echoes of the file shows a control byte as '?': one line.
      {"TRADEWYN LEAGUE STATE 1\r\napplied: 1,0\rseeded: 0\r\n", "\"0?seeded: 0\" is no whole"},
      {text + "left: 1\x1b[2J\r\n", "\"1?[2J\" is no whole number"},
      {text + "league: Har\rbour\r\n", "\"Har?bour\" is no league name"},
  };
  for (const auto& c : cases) {
    dir.Write("league.dat", c.content);
    try {
      league::ReadLeagueState();
      // Reached only when the damaged file was read without an exception.
      ADD_FAILURE() << "read: " << c.content;
    } catch (const data::FileError& error) {
      EXPECT_EQ(error.problem(), data::FileProblem::kBadContent);
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("league.dat line"), std::string::npos);
    }
  }
  // Blank lines after sound text: the file is refused whatever they hold, as its size is bounded.
  dir.Write("league.dat", text + std::string(64 * 1024, '\n'));
  EXPECT_THROW(league::ReadLeagueState(), data::FileError);  // too large to be ours
  // The writer's side of the same rule: written as it is, the name would break its line in two and
  // the file could not be read back.
  league::LeagueState bad;
  bad.ranking = {{"Line\r\nEnd", 1, 1}};
  EXPECT_THROW(league::LeagueStateText(bad), data::FileError);
}

TEST_F(Member, FirstPacketSellsTheBoardsHoldingsAndTakesTheMarket) {
  const league::MarketPacket packet = Packet(5, 17);
  std::string logged;
  ASSERT_EQ(league::ApplyMarketPacket(t.game, packet, &logged), league::ApplyResult::kApplied);
  EXPECT_EQ(logged,
            "league: applied the market of league day 5 (packet 17 of Harbour League); this "
            "board's first market: every holding was sold at the league's prices, no commission");
  const data::PlayerTable players = Players();
  // Alice held 100 + 50 + 200 shares, Bob 10 + 300: each at 20, no commission.
  EXPECT_EQ(players.rows[0].playerName, "Alice Smith");
  // 2500 + 7000 = 9500 for Alice, and 7500.5 + 6200 = 13700.5 for Bob.
  EXPECT_DOUBLE_EQ(data::ValueOf(players.rows[0].cash), 2500 + 350 * 20);
  EXPECT_DOUBLE_EQ(data::ValueOf(players.rows[1].cash), 7500.5 + 310 * 20);
  for (const data::Player& row : players.rows)
    for (const std::string& holding : row.holdings) EXPECT_EQ(holding, "0");
  const data::StockTable stocks = Stocks();
  for (int s = 0; s < data::kStockCount; ++s) {
    // Starts from the packet's own row, so the other fields are checked to be taken over
    // unchanged; only the two share counts are the board's.
    data::Stock expected = packet.stocks[s];
    expected.sharesIssued = "1000";
    expected.sharesHeld = "0";
    EXPECT_EQ(stocks[s], expected) << "stock " << s + 1;
  }
  EXPECT_EQ(data::ReadDayFile(), packet.day);
  const league::LeagueState state = league::ReadLeagueState();
  EXPECT_EQ(state.appliedDay, 5);
  EXPECT_EQ(state.appliedSequence, 17);
  // Left false for the next call, which seeds the random source and sets it.
  EXPECT_FALSE(state.seeded);
  EXPECT_EQ(state.ranking, packet.ranking);
  EXPECT_EQ(state.boards, packet.boards);
  EXPECT_EQ(state.standings, packet.standings);
  EXPECT_EQ(state.appliedPrices[0], "20");
  EXPECT_FALSE(data::ChangeWaiting());
}

TEST_F(Member, OnlyANewerPacketChangesAnything) {
  ASSERT_EQ(league::ApplyMarketPacket(t.game, Packet(5, 17)), league::ApplyResult::kApplied);
  const std::string applied = Files();
  // The same packet again, an older sequence, and a newer sequence of an
  // older day: none changes a byte.
  for (const auto& [day, sequence] : {std::pair{5, 17}, std::pair{5, 16}, std::pair{4, 18}, std::pair{6, 17}}) {
    league::MarketPacket packet = Packet(day, sequence);
    // Gives a wrongly applied packet something to show: without it the prices would be 20 before
    // and after.
    packet.stocks[0].price = "99";
    // A new game has no memory of the first apply, so the refusal must come from league.dat.
    TestGame other;
    other.game.tablesInFiles = true;
    EXPECT_EQ(league::ApplyMarketPacket(other.game, packet), league::ApplyResult::kAlreadyApplied)
        << day << "/" << sequence;
    EXPECT_EQ(Files(), applied) << day << "/" << sequence;
  }
  // The next sequence of the same day is applied, and is no first packet.
  std::string logged;
  EXPECT_EQ(league::ApplyMarketPacket(t.game, Packet(5, 18), &logged), league::ApplyResult::kApplied);
  EXPECT_EQ(logged, "league: applied the market of league day 5 (packet 18 of Harbour League)");
}

TEST_F(Member, EventsOfTheDaysNotYetAppliedAreDoneToThePlayers) {
  ASSERT_EQ(league::ApplyMarketPacket(t.game, Packet(5, 17)), league::ApplyResult::kApplied);
  // Players buy on the league's market: Alice 100 of stock 1, 30 of stock 3;
  // Bob 10 of stock 3 and 7 of stock 4.
  data::PlayerTable players = Players();
  // Holdings are indexed from 0 but events name stocks from 1: holdings[2] is the stock 3 of the
  // events.
  players.rows[0].holdings[0] = "100";
  players.rows[0].holdings[2] = "30";
  players.rows[1].holdings[2] = "10";
  players.rows[1].holdings[3] = "7";
  // Committed to the file because the apply works from the tables on disk.
  testing_support::CommitFile(data::kPlayerFile, data::PlayerFileText(players));
  // Day 5 was applied last and this packet is of day 8, so the events of days 6, 7 and 8 count.
  league::MarketPacket packet = Packet(8, 20);
  packet.events = {
      {5, 1, league::EventKind::kFold},   // day 5 is applied already
      {6, 3, league::EventKind::kSplit},
      {8, 3, league::EventKind::kSplit},  // the packet's own day
      {7, 4, league::EventKind::kFold},
      {9, 1, league::EventKind::kFold},   // after the packet's day: not this packet's
  };
  packet.allotment[2] = 10;  // below what the players now hold
  ASSERT_EQ(league::ApplyMarketPacket(t.game, packet), league::ApplyResult::kApplied);
  players = Players();
  // Stock 1 keeps its 100, as both its folds lie outside the days. Stock 3 splits twice: Alice 30
  // to 60 to 120, Bob 10 to 20 to 40. Stock 4 folds and Bob's 7 are gone.
  EXPECT_EQ(data::ValueOf(players.rows[0].holdings[0]), 100);
  EXPECT_EQ(data::ValueOf(players.rows[0].holdings[2]), 120);
  EXPECT_EQ(data::ValueOf(players.rows[1].holdings[2]), 40);
  EXPECT_EQ(data::ValueOf(players.rows[1].holdings[3]), 0);
  const data::StockTable stocks = Stocks();
  EXPECT_EQ(stocks[0].sharesHeld, "100");
  EXPECT_EQ(stocks[0].sharesIssued, "1000");
  EXPECT_EQ(stocks[2].sharesHeld, "160");
  EXPECT_EQ(stocks[2].sharesIssued, "160");  // none free, none taken away
  EXPECT_EQ(stocks[3].sharesHeld, "0");
  EXPECT_EQ(league::ReadLeagueState().appliedDay, 8);
}

// Fails every write of one file, as a full disk would.
class FailingWrites final : public data::FileSystem {
 public:
  explicit FailingWrites(std::string path) : path_(std::move(path)) {}
  int Open(const std::string& path, int flags, mode_t mode) override {
    // The access mode is a field of several bits and O_RDONLY is 0, so it has to be masked out and
    // compared. Reads still pass, which lets the game load its tables before the write fails.
    if (path == path_ && (flags & O_ACCMODE) != O_RDONLY) {
      // Fails the way open() does: -1 with the reason in errno.
      errno = ENOSPC;
      return -1;
    }
    return data::FileSystem::Open(path, flags, mode);
  }

 private:
  std::string path_;
};

TEST_F(Member, ApplyingIsOneChangeWithLeagueDat) {
  // Leaves out league.dat, which does not exist before the first apply.
  const auto files = [&] {
    return dir.Read("stock.dat") + dir.Read("trduser.dat") + dir.Read("dayfile.dat");
  };
  const std::string before = files();
  {
    // The record cannot be written: nothing changes.
    FailingWrites disk(data::kCommitRecord);
    // The game keeps only a pointer, so it must be given another file system before it is used
    // after this block.
    t.game.fileSystem = &disk;
    EXPECT_THROW(league::ApplyMarketPacket(t.game, Packet(5, 17)), door::ProgramEnd);
    EXPECT_EQ(files(), before);
    EXPECT_FALSE(dir.Exists("league.dat"));
    EXPECT_FALSE(data::ChangeWaiting());
  }
  // league.dat cannot be made after the commit point: the next lock take
  // carries out the whole change, league.dat with the rest.
  FailingWrites disk("league.dat");
  t.game.fileSystem = &disk;
  EXPECT_THROW(league::ApplyMarketPacket(t.game, Packet(5, 17)), door::ProgramEnd);
  EXPECT_TRUE(data::ChangeWaiting());
  // With writes working again the refresh can finish the waiting change. No packet is applied a
  // second time, so the sequence 17 read below comes from the commit record.
  t.game.fileSystem = &data::SystemFileSystem();
  game::RefreshTables(t.game);
  EXPECT_FALSE(data::ChangeWaiting());
  EXPECT_NE(files(), before);
  EXPECT_EQ(league::ReadLeagueState().appliedSequence, 17);
}

TEST_F(Member, ALeftoverNewLeagueFileIsSettledByTheNextChange) {
  // No commit record is written with it, so this stands for a change that never reached its commit
  // point: it is dropped, not carried out.
  dir.Write("league.dat.twy-new", "half written");
  game::RefreshTables(t.game);
  EXPECT_FALSE(dir.Exists("league.dat.twy-new"));
}

TEST_F(Member, TheReportCarriesThePlayersTheHoldingsAndThePriceRises) {
  league::LeagueSettings settings;
  settings.name = "Harbour League";
  settings.board = 3;
  // Before any packet: the lone board's holdings, no rises, day 0.
  t.clock.seconds = 30 * 60 + 59;
  const league::SecretKey key = league::MakeKeyPair().secretKey;
  league::BoardReport report = league::MakeBoardReport(t.game, settings, key, ".");
  // Signs the report a second time and expects the same bytes, which holds only while signing the
  // same report with the same key gives the same signature.
  EXPECT_EQ(dir.Read("r0300001.twy"), league::BoardReportText(report, key));
  EXPECT_EQ(report.madeDate, "01-05-2027");  // by the board's clock
  EXPECT_EQ(report.madeTime, "00:30");
  EXPECT_EQ(report.header, (league::Header{league::PacketKind::kBoardReport, "Harbour League", 3,
                                           0, 0, 1}));
  ASSERT_EQ(report.players.size(), 2u);
  EXPECT_EQ(report.players[0].playerName, "Alice Smith");
  EXPECT_EQ(report.players[0].holdings[0], "100");
  // Alice's 50 and Bob's 10 of stock 3.
  EXPECT_EQ(report.sharesHeld[2], 60);
  // Without an applied packet there are no league prices to measure a rise from.
  EXPECT_EQ(report.priceRises, (std::array<double, data::kStockCount>{}));

  ASSERT_EQ(league::ApplyMarketPacket(t.game, Packet(5, 17)), league::ApplyResult::kApplied);
  data::StockTable stocks = Stocks();
  stocks[1].price = "20.2";  // two failed purchases of stock 2
  // The report is made from the files, so the new price has to be on disk first.
  testing_support::CommitFile(data::kStockFile, data::StockFileText(stocks));
  report = league::MakeBoardReport(t.game, settings, key, ".");
  // The first report made league.dat with sequence 1, and the apply in between kept that count.
  EXPECT_EQ(report.header.sequence, 2);
  EXPECT_EQ(report.header.leagueDay, 5);
  EXPECT_EQ(report.appliedDay, 5);
  EXPECT_EQ(report.appliedSequence, 17);
  // 20.2 less the applied 20 is not exactly 0.2 in binary, hence the tolerance.
  EXPECT_NEAR(report.priceRises[1], 0.2, 1e-9);
  EXPECT_EQ(report.priceRises[0], 0);
  EXPECT_EQ(report.sharesIssued[0], 1000);
  EXPECT_EQ(report.sharesHeld[2], 0);
  EXPECT_FLOAT_EQ(report.players[1].netWorth, 7500.5f + 310 * 20);
  EXPECT_EQ(league::ReadLeagueState().reportSequence, 2);
}

TEST_F(Member, OnlyTheFirstCallAfterAnApplySeedsTheRandomSource) {
  ASSERT_EQ(league::ApplyMarketPacket(t.game, Packet(5, 17)), league::ApplyResult::kApplied);
  t.clock.seconds = 4321;
  game::ExtraFiles extra;
  // Only hands the new league.dat to the caller through `extra`. The flag is stored when the
  // caller commits it, which the write below stands in for; until then a further call would seed
  // again.
  league::SeedFirstCallAfterApply(t.game, extra);
  EXPECT_EQ(t.random.seeds, (std::vector<std::uint32_t>{4321}));
  ASSERT_EQ(extra.size(), 1u);
  EXPECT_EQ(extra[0].path, "league.dat");
  dir.Write("league.dat", extra[0].content);
  EXPECT_TRUE(league::ReadLeagueState().seeded);
  extra.clear();
  league::SeedFirstCallAfterApply(t.game, extra);
  // Still the one seed from before: the stored flag stops a second.
  EXPECT_EQ(t.random.seeds.size(), 1u);
  EXPECT_TRUE(extra.empty());
  std::filesystem::remove("league.dat");
  league::SeedFirstCallAfterApply(t.game, extra);  // the board left: nothing to seed
  EXPECT_TRUE(extra.empty());
}

}  // namespace
