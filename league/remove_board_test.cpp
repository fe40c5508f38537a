// A board the host removes: no more packets, its players out of the
// ranking, its reports refused; what it may still trade on held back
// through league days, a split and a fold; a re-add with its key that
// brings back no old share, also when it comes back so late that no
// packet carries the fold any more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "data/data_files.h"
#include "data/number_text.h"
#include "league/host.h"
#include "league/keys.h"
#include "league/league_folder.h"
#include "league/league_settings.h"
#include "league/member.h"
#include "league/packet.h"
#include "tests/support/commit_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"
#include "trading/trading_desk.h"

namespace {

namespace fs = std::filesystem;
using data::ValueOf;
using Shares = std::array<double, data::kStockCount>;

constexpr const char* kLeague = "Harbour League";
constexpr int kBoards = 3;
constexpr int kGone = 3;  // the board removed
// The stocks that split, fold, and do neither; 10000 issued each.
constexpr int kSplits = 1, kFolds = 2, kStays = 3;

using testing_support::InDir;
using testing_support::ReadAll;

struct Board {
  fs::path dir;
  league::KeyPair keys = league::MakeKeyPair();
  league::LeagueSettings settings;
  std::string packet;  // the last market packet sent to it, not yet applied
  // Until it applies a packet sent after it is added again, the removed
  // board trades on a market of its own: its shares of a stock folded
  // since are of an issue the league no longer has.
  bool ownMarket = false;
};

struct RemoveBoard : ::testing::Test {
  void SetUp() override {
    host_ = root_.path() / "host";
    fs::create_directories(host_);
    const fs::path small = fs::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small";
    for (const char* file : {data::kStockFile, data::kDayFile, data::kNewsFile})
      fs::copy_file(small / file, host_ / file);
    {
      InDir in(host_);
      data::StockTable stocks = data::ReadStockFile();
      for (data::Stock& stock : stocks) {
        stock.price = "20";
        stock.trend = "0";
        stock.sharesHeld = "0";
      }
      testing_support::CommitFile(data::kStockFile, data::StockFileText(stocks));
      testing_support::CommitFile(data::kPlayerFile, data::PlayerFileText(data::PlayerTable{}));
      for (const char* sub : {league::kSentFolder, league::kReportsFolder})
        fs::create_directory(sub);
      league::WriteSecretKeyFile(league::kHostKeyFile, hostKeys_.secretKey);
      std::ofstream(league::kHostFile) << league::HostStateText({kLeague, 0, 0, "", 0});
      for (const char* file : {league::kMembersFile, league::kAllotmentsFile, league::kEventsFile})
        std::ofstream{file};
    }
    for (int b = 1; b <= kBoards; ++b) {
      Board& board = boards_[b];
      board.dir = root_.path() / ("board" + std::to_string(b));
      fs::create_directories(board.dir);
      for (const char* file : {data::kStockFile, data::kDayFile, data::kNewsFile})
        fs::copy_file(small / file, board.dir / file);
      data::PlayerTable players;
      players.rows.push_back(testing_support::SimplePlayer("Player " + std::to_string(b), "1e9"));
      players.playerCount = 1;
      testing_support::CommitFile((board.dir / data::kPlayerFile).string(),
                                  data::PlayerFileText(players));
      board.settings = {kLeague, b, "1:1/1", hostKeys_.publicKey, "", "", ""};
      InDir in(host_);
      ASSERT_EQ(league::AddBoard(Member(b)), league::AddedBoard::kNew);
    }
  }

  league::Member Member(int b) const {
    return {b, "Board " + std::to_string(b), "1:1/" + std::to_string(100 + b),
            boards_[b].keys.publicKey};
  }

  // The next league day, `tweak` first changing the league's stocks.
  league::LeagueDayResult Day(const std::function<void(data::StockTable&)>& tweak = {}) {
    InDir in(host_);
    if (tweak) {
      data::StockTable stocks = data::ReadStockFile();
      tweak(stocks);
      testing_support::CommitFile(data::kStockFile, data::StockFileText(stocks));
    }
    const league::HostState host = league::HostStateFromText(ReadAll(league::kHostFile));
    testing_support::TestGame t;
    char date[16];
    std::snprintf(date, sizeof date, "%02d-%02d-2027", 1 + (day_ / 28) % 12, 1 + day_ % 28);
    ++day_;
    t.clock.date = date;
    // Story 10 names no stock, no move; a split draw hits a price above 75.
    t.random.draws.assign(31, 0.5);
    t.random.draws[0] = 9.5 / 90;
    const auto result = league::LeagueDay(t.game, 1);
    EXPECT_TRUE(result);
    if (!result) return {};
    EXPECT_EQ(result->day, host.day + 1);
    for (const std::string& path : result->packets) {
      const std::string text = ReadAll(path);
      boards_[league::ReadHeader(text).to].packet = text;
    }
    return *result;
  }

  // Applies the board's packet; the line its log got.
  std::string Apply(int b) {
    Board& board = boards_[b];
    EXPECT_FALSE(board.packet.empty()) << "no packet for board " << b;
    if (board.packet.empty()) return "";
    std::string line;
    {
      InDir in(board.dir);
      testing_support::TestGame t;
      t.game.tablesInFiles = true;
      EXPECT_EQ(league::ApplyMarketPacket(
                    t.game, league::ReadMarketPacket(board.packet, hostKeys_.publicKey), &line),
                league::ApplyResult::kApplied);
    }
    board.packet.clear();
    board.ownMarket = false;
    CheckShares();
    return line;
  }

  // The board's report, taken by the host: "" or why it was refused.
  std::string Report(int b) {
    std::string text;
    {
      InDir in(boards_[b].dir);
      testing_support::TestGame t;
      t.game.tablesInFiles = true;
      const league::BoardReport report =
          league::MakeBoardReport(t.game, boards_[b].settings, boards_[b].keys.secretKey, ".");
      text = league::BoardReportText(report, boards_[b].keys.secretKey);
    }
    InDir in(host_);
    try {
      league::TakeReport(text);
      return "";
    } catch (const league::PacketError& error) {
      return error.what();
    }
  }

  // A caller of board `b` buys `quantity` of stock `s` (or sells, below 0);
  // whether the trading desk completed it.
  bool Trade(int b, int s, double quantity) {
    InDir in(boards_[b].dir);
    testing_support::TestGame t;
    t.game.tablesInFiles = true;
    t.game.players = data::ReadPlayerFile();
    t.game.stocks = data::ReadStockFile();
    t.game.callerRow = 1;
    t.game.callerName = t.game.Caller().playerName;
    for (const std::string& answer :
         {std::to_string(s), data::BareNumberText(std::abs(quantity)), std::string()})
      t.door.Answer(answer);
    if (quantity > 0) {
      trading::PurchaseStock(t.game);
    } else {
      trading::SellStock(t.game);
    }
    const auto texts = t.door.AllTexts();
    CheckShares();
    return std::find(texts.begin(), texts.end(), "Transaction completed...") != texts.end();
  }

  // Buys every share of `s` the board's allotment has free.
  double BuyAll(int b, int s) {
    const data::Stock stock = Stocks(b)[s - 1];
    const double free = ValueOf(stock.sharesIssued) - ValueOf(stock.sharesHeld);
    if (free >= 1) {
      EXPECT_TRUE(Trade(b, s, std::floor(free))) << "board " << b << " stock " << s;
    }
    return free;
  }

  data::StockTable Stocks(int b) const { return data::ReadStockFile((boards_[b].dir / data::kStockFile).string()); }
  Shares Held(int b) const {
    Shares held{};
    for (const data::Player& player : data::ReadPlayerFile((boards_[b].dir / data::kPlayerFile).string()).rows)
      for (int s = 0; s < data::kStockCount; ++s) held[s] += ValueOf(player.holdings[s]);
    return held;
  }
  league::LeagueFolder Folder() const {
    InDir in(host_);
    league::LeagueLock lock;
    return league::ReadLeagueFolder();
  }
  Shares HeldBack(int b) const {
    const league::LeagueFolder folder = Folder();
    return folder.books.count(b) ? league::HeldBack(folder.books.at(b)) : Shares{};
  }

  // For every stock, the holdings of every board in today's shares (doubled
  // by each split it has not applied; a fold not yet applied still counts,
  // but for a board trading on a market of its own, whose shares of the
  // folded stock are of an old issue) never above the shares issued.
  void CheckShares() {
    const data::StockTable stocks = data::ReadStockFile((host_ / data::kStockFile).string());
    const std::vector<league::StockEvent> events =
        league::EventsFromText(ReadAll(host_ / league::kEventsFile));
    Shares held{};
    for (int b = 1; b <= kBoards; ++b) {
      const fs::path state = boards_[b].dir / league::kLeagueFile;
      if (!fs::exists(state)) continue;
      const std::int64_t applied = league::ReadLeagueState(state.string()).appliedDay;
      Shares board = Held(b);
      for (const league::StockEvent& event : events) {
        if (event.leagueDay <= applied) continue;
        double& h = board[event.stock - 1];
        if (event.kind == league::EventKind::kSplit) h *= 2;
        if (event.kind == league::EventKind::kFold && boards_[b].ownMarket) h = 0;
      }
      for (int s = 0; s < data::kStockCount; ++s) held[s] += board[s];
    }
    for (int s = 0; s < data::kStockCount; ++s) {
      EXPECT_LE(held[s], ValueOf(stocks[s].sharesIssued)) << "stock " << s + 1;
      ++checks_;
    }
  }

  // Day `day_`'s date (one a league day) and the folders.
  int day_ = 4;
  testing_support::TempDir root_;
  fs::path host_;
  league::KeyPair hostKeys_ = league::MakeKeyPair();
  Board boards_[kBoards + 1];
  int checks_ = 0;
};

const auto kSplitIt = [](data::StockTable& stocks) { stocks[kSplits - 1].price = "150"; };
const auto kFoldIt = [](data::StockTable& stocks) {
  stocks[kFolds - 1].price = "1";
  stocks[kFolds - 1].trend = "-3";
};

// Two days in the league's market; board 3 buys 3000 of each of the three
// stocks, reports, then buys all its last allotment has free of the first.
void TwoDaysIn(RemoveBoard& t) {
  t.Day();
  for (int b = 1; b <= kBoards; ++b) {
    t.Apply(b);
    EXPECT_EQ(t.Report(b), "");
  }
  for (const int s : {kSplits, kFolds, kStays}) EXPECT_TRUE(t.Trade(kGone, s, 3000));
  EXPECT_EQ(t.Report(kGone), "");
  t.Day();
  for (int b = 1; b <= kBoards; ++b) {
    t.Apply(b);
    EXPECT_EQ(t.Report(b), "");
  }
  t.BuyAll(kGone, kSplits);
}

TEST_F(RemoveBoard, TheRuleOnSharesHoldsThroughARemovalASplitAFoldAndAReAdd) {
  TwoDaysIn(*this);
  const double allotted = ValueOf(Stocks(kGone)[kSplits - 1].sharesIssued);
  EXPECT_GT(allotted, 3000);
  {
    InDir in(host_);
    const league::RemovedBoard removed = league::RemoveBoard(kGone);
    EXPECT_EQ(removed.member, Member(kGone));
    // Its last allotment (the report showed 3000 held, less than that).
    for (const int s : {kSplits, kFolds, kStays}) EXPECT_EQ(removed.heldBack[s - 1], allotted);
    EXPECT_THROW(league::RemoveBoard(kGone), league::LeagueFolderError);
  }
  const league::LeagueFolder folder = Folder();
  EXPECT_FALSE(folder.FindMember(kGone));
  EXPECT_EQ(folder.RemovedBoards(), std::vector<int>{kGone});
  EXPECT_FALSE(fs::exists(host_ / league::ReportPath(kGone)));
  for (const auto& entry : fs::directory_iterator(host_ / league::kSentFolder))
    EXPECT_FALSE(league::NamesBoard(entry.path().filename().string(), league::PacketKind::kMarket, kGone));

  // It trades on its last market; what it sends is a stranger's.
  for (const int s : {kFolds, kStays}) BuyAll(kGone, s);
  EXPECT_TRUE(Trade(kGone, kStays, -100));
  EXPECT_NE(Report(kGone).find("no member"), std::string::npos);

  // A day without it: no packet, its players out of the ranking; the
  // others get what is left and buy it all.
  const league::LeagueDayResult third = Day();
  EXPECT_EQ(third.packets.size(), 2u);
  const league::MarketPacket to1 = league::ReadMarketPacket(boards_[1].packet, hostKeys_.publicKey);
  for (const league::RankedInvestor& investor : to1.ranking) EXPECT_NE(investor.board, kGone);
  for (const league::BoardName& board : to1.boards) EXPECT_NE(board.board, kGone);
  EXPECT_EQ(HeldBack(kGone)[kSplits - 1], allotted);
  for (const int b : {1, 2}) {
    Apply(b);
    EXPECT_EQ(Report(b), "");
    for (const int s : {kSplits, kFolds, kStays}) BuyAll(b, s);
    EXPECT_EQ(Report(b), "");
  }

  // A split doubles what is held back; a fold frees it, and the others
  // may then have the whole stock.
  const league::LeagueDayResult split = Day(kSplitIt);
  ASSERT_EQ(split.events, (std::vector<league::StockEvent>{{4, kSplits, league::EventKind::kSplit}}));
  EXPECT_EQ(HeldBack(kGone)[kSplits - 1], 2 * allotted);
  for (const int b : {1, 2}) {
    Apply(b);
    EXPECT_EQ(Report(b), "");
  }
  const league::LeagueDayResult fold = Day(kFoldIt);
  ASSERT_EQ(fold.events, (std::vector<league::StockEvent>{{5, kFolds, league::EventKind::kFold}}));
  EXPECT_EQ(HeldBack(kGone)[kFolds - 1], 0);
  EXPECT_EQ(HeldBack(kGone)[kSplits - 1], 2 * allotted);
  EXPECT_EQ(HeldBack(kGone)[kStays - 1], allotted);
  boards_[kGone].ownMarket = true;
  for (const int b : {1, 2}) {
    Apply(b);
    EXPECT_EQ(Report(b), "");
  }
  Day();
  double folded_allotted = 0;
  for (const int b : {1, 2}) {
    Apply(b);
    folded_allotted += ValueOf(Stocks(b)[kFolds - 1].sharesIssued);
    for (const int s : {kSplits, kFolds, kStays}) BuyAll(b, s);
    EXPECT_EQ(Report(b), "");
  }
  EXPECT_GT(folded_allotted, 10000 - allotted);  // the room freed went to them
  EXPECT_GT(Held(kGone)[kFolds - 1], 0);        // the old issue, on its own market

  // Added again with its key: its reports of its old market are refused
  // until it applies one of the host's; that packet carries the split and
  // the fold, and what was held back stays so until its report shows it.
  const Shares old = Held(kGone);
  {
    InDir in(host_);
    EXPECT_EQ(league::AddBoard(Member(kGone)), league::AddedBoard::kHeldBack);
  }
  EXPECT_NE(Report(kGone).find("not one the host sent"), std::string::npos);
  Day();
  Apply(kGone);
  const Shares now = Held(kGone);
  EXPECT_EQ(now[kSplits - 1], 2 * old[kSplits - 1]);
  EXPECT_EQ(now[kFolds - 1], 0);
  EXPECT_EQ(now[kStays - 1], old[kStays - 1]);
  EXPECT_EQ(HeldBack(kGone)[kSplits - 1], 2 * allotted);
  EXPECT_EQ(Report(kGone), "");
  for (const int b : {1, 2}) {
    Apply(b);
    for (const int s : {kSplits, kFolds, kStays}) BuyAll(b, s);
  }
  Day();
  EXPECT_EQ(HeldBack(kGone), Shares{});
  EXPECT_TRUE(Folder().RemovedBoards().empty());
  for (int b = 1; b <= kBoards; ++b) {
    Apply(b);
    for (const int s : {kSplits, kFolds, kStays}) BuyAll(b, s);
  }
  EXPECT_GT(checks_, 0);
}

// Counts every call; the one numbered `at` stops the run dead, as SIGKILL
// would, before the call. Syncs are counted but not made.
struct Killed {};
class KillingFileSystem final : public data::FileSystem {
 public:
  explicit KillingFileSystem(int at = -1) : at_(at) {}
  int calls() const { return calls_; }
  int Open(const std::string& path, int flags, mode_t mode) override {
    Hit();
    return FileSystem::Open(path, flags, mode);
  }
  ssize_t Write(int fd, const char* bytes, std::size_t size) override {
    Hit();
    return FileSystem::Write(fd, bytes, size);
  }
  int Sync(int) override {
    Hit();
    return 0;
  }
  int Rename(const std::string& from, const std::string& to) override {
    Hit();
    return FileSystem::Rename(from, to);
  }
  int Unlink(const std::string& path) override {
    Hit();
    return FileSystem::Unlink(path);
  }

 private:
  void Hit() {
    if (++calls_ == at_) throw Killed{};
  }
  int at_;
  int calls_ = 0;
};

// The league's books, as a removal changes them.
std::string Books(const fs::path& host) {
  std::string all;
  for (const char* file : {league::kHostFile, league::kMembersFile, league::kAllotmentsFile,
                           league::kEventsFile})
    all += ReadAll(host / file) + "|";
  const fs::path report = host / league::ReportPath(kGone);
  return all + (fs::exists(report) ? ReadAll(report) : "");
}

// Run in shards, every third call from its own first, side by side.
constexpr int kShards = 3;
class RemoveBoardAtEveryCall : public RemoveBoard, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Shards, RemoveBoardAtEveryCall, ::testing::Range(0, kShards));

TEST_P(RemoveBoardAtEveryCall, ARemovalKilledAtAnyCallLeavesTheOldBooksOrTheNew) {
  TwoDaysIn(*this);
  const fs::path kept = root_.path() / "kept";
  testing_support::CopyTree(host_, kept);
  const std::string before = Books(host_);
  KillingFileSystem uncut;
  {
    InDir in(host_);
    league::RemoveBoard(kGone, uncut);
  }
  const std::string after = Books(host_);  // the report emptied, then gone: none either way
  ASSERT_GT(uncut.calls(), 0);
  for (int at = 1 + GetParam(); at <= uncut.calls(); at += kShards) {
    SCOPED_TRACE(at);
    fs::remove_all(host_);
    testing_support::CopyTree(kept, host_);
    InDir in(host_);
    KillingFileSystem killed(at);
    EXPECT_THROW(league::RemoveBoard(kGone, killed), Killed);
    { league::LeagueLock lock; }  // the next run's recovery
    const std::string found = Books(host_);
    EXPECT_TRUE(found == before || found == after) << found;
    // Run again: it finishes an old state, and refuses a new one.
    if (found == before) {
      league::RemoveBoard(kGone);
    } else {
      EXPECT_THROW(league::RemoveBoard(kGone), league::LeagueFolderError);
    }
    EXPECT_EQ(Books(host_), after);
  }
  fs::remove_all(kept);
}

// A fold after the removal frees the held-back shares; a packet carries
// the folds of its last kMaxEventDays days, so a board added again later
// than that cannot learn of the fold: its holdings are sold instead.
class RemoveBoardLate : public RemoveBoard, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(DaysAfter, RemoveBoardLate,
                         ::testing::Values(league::kMaxEventDays, league::kMaxEventDays + 1));

TEST_P(RemoveBoardLate, AReAddedBoardNeverBringsBackSharesOfAFoldedStock) {
  TwoDaysIn(*this);  // board 3 applied day 2 and holds of each stock
  {
    InDir in(host_);
    league::RemoveBoard(kGone);
  }
  Day(kFoldIt);  // day 3
  boards_[kGone].ownMarket = true;
  EXPECT_EQ(HeldBack(kGone)[kFolds - 1], 0);
  // The others take the whole re-issued stock.
  for (const int b : {1, 2}) {
    Apply(b);
    EXPECT_EQ(BuyAll(b, kFolds), 5000);
    EXPECT_EQ(Report(b), "");
  }
  // The league's days run on to the one before the board's next packet.
  const std::int64_t next = 2 + GetParam();
  {
    InDir in(host_);
    league::HostState host = league::HostStateFromText(ReadAll(league::kHostFile));
    host.day = next - 1;
    std::ofstream(league::kHostFile, std::ios::binary) << league::HostStateText(host);
    league::AddBoard(Member(kGone));
  }
  const Shares old = Held(kGone);
  ASSERT_GT(old[kFolds - 1], 0);
  const league::LeagueDayResult late = Day();
  ASSERT_EQ(late.day, next);
  const league::MarketPacket packet =
      league::ReadMarketPacket(boards_[kGone].packet, hostKeys_.publicKey);
  const bool carried = !packet.events.empty();
  EXPECT_EQ(carried, GetParam() == league::kMaxEventDays);
  const std::string said = Apply(kGone);
  const Shares now = Held(kGone);
  EXPECT_EQ(now[kFolds - 1], 0);
  // Too late for the fold: every holding was sold, at the league's prices.
  EXPECT_EQ(now[kStays - 1], carried ? old[kStays - 1] : 0);
  EXPECT_EQ(said.ends_with("; the board's last market, of league day 2, is older than the 400 "
                           "days of folds and splits a packet carries: every holding was sold "
                           "at the league's prices, no commission"),
            !carried)
      << said;
  for (const int b : {1, 2}) Apply(b);
}

}  // namespace
