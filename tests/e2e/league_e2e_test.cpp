// A league of three boards with the real programs on one machine: the
// host's league folder beside its own board's game folder, and two member
// boards, all set up with the sysop's tool alone. The test carries the
// packets between folders as the mailer would, a folder per destination;
// callers trade on every board each day; three league days run. After each
// night every board shows the league's prices, the day's folds and splits
// are done to every board's players, the boards together hold no more
// shares than the league issued, and the standings name every board.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStocks = 15;
constexpr const char* kLeague = "Harbour League";
constexpr const char* kHostAddress = "1:234/5";
constexpr const char* kLeagueFolder = "league";
constexpr const char* kHostInbound = "mail/to-host";
constexpr const char* kHostOutbound = "mail/from-host";

// The league's world is the shipped one with two stocks made to move:
// Blackfen Copper (1) at 26 with every story pushing it down 20, so that
// whatever the random moves it stays above 0 on the first day and folds on
// the second; Northvale Railways (2) at 200, which splits on the third day
// at the clock chosen for it.
constexpr int kFoldStock = 1;
constexpr int kSplitStock = 2;
constexpr int kRaisedStock = 4;  // each board's caller fails to buy it once a day
// The nights' frozen clocks, and the seeds of their league days (fixed for
// the test): from seed 395 Northvale's split draw comes up.
const char* const kNights[] = {"2027-01-05 00:05:00", "2027-01-06 00:05:00",
                               "2027-01-07 00:06:35"};
constexpr std::uint32_t kNightSeeds[] = {300, 300, 395};
const char* const kDays[] = {"2027-01-04 14:00:00", "2027-01-05 10:00:00",
                             "2027-01-06 10:00:00", "2027-01-07 10:00:00"};

struct Board {
  int number;
  std::string name;
  std::string address;
  std::string folder;
  std::string program;  // the door the board runs
  std::string caller;
};

using Holdings = std::array<double, kStocks>;

struct Player {
  double cash = 0;
  Holdings holdings{};
};

double Number(const std::string& text) { return std::stod(text); }

std::string Joined(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t f = 0; f < fields.size(); ++f) line += (f ? "," : "") + fields[f];
  return line;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A line that names `first` and, after it, `second`.
bool LineNames(const std::string& text, const std::string& first, const std::string& second) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(first);
    if (at != std::string::npos && line.find(second, at + first.size()) != std::string::npos)
      return true;
  }
  return false;
}

int Count(const std::vector<std::string>& screens, const std::string& text) {
  std::string all;
  for (const std::string& screen : screens) all += screen + "\n";
  int n = 0;
  for (std::size_t at = 0; (at = all.find(text, at)) != std::string::npos; at += text.size()) ++n;
  return n;
}

class LeagueOfThreeBoards : public ::testing::Test {
 protected:
  LeagueOfThreeBoards()
      : boards_{{1, "Harbour Light", kHostAddress, "light", e2e::kProgram6, "Ann Light"},
                {2, "Far Shore", "2:50/6", "shore", e2e::kProgram5, "Ben Shore"},
                {3, "Hill Top", "1:234/7.1", "hill", e2e::kProgram6, "Cy Hill"}} {}

  // Runs the sysop's tool in the root folder; a failure (an exit status
  // other than `expected`) ends the test. `seed`: that of a market day it runs.
  std::string Sysop(const std::vector<std::string>& args, const std::string& date,
                    std::optional<std::uint32_t> seed = std::nullopt, int expected = 0) {
    e2e::Run run;
    run.program = e2e::kSysopTool;
    run.args = args;
    run.dir = root_.path();
    run.date = date;
    if (seed) run.random_bytes = e2e::SeedBytes(*seed);
    const e2e::Result result = e2e::RunPiped(run, "");
    std::string command;
    for (const std::string& arg : args) command += " " + arg;
    if (result.timed_out || result.status != expected)
      throw std::runtime_error("tradewyn-sysop" + command + " (" + date + ") ended with " +
                               std::to_string(result.status) + ": " + result.errors +
                               result.output);
    return result.output;
  }
  std::string OnHost(std::vector<std::string> args, const std::string& date,
                     std::optional<std::uint32_t> seed = std::nullopt, int expected = 0) {
    args.insert(args.begin(), {"-w", kLeagueFolder, "league"});
    return Sysop(args, date, seed, expected);
  }
  std::string OnBoard(const Board& board, std::vector<std::string> args, const std::string& date) {
    args.insert(args.begin(), {"-w", board.folder, "league"});
    return Sysop(args, date);
  }

  static std::string KeyIn(const std::string& text) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex("[0-9a-f]{64}")))
      throw std::runtime_error("no public key in: " + text);
    return match.str();
  }

  void MakeLeagueWorld() {
    std::string stocks;
    std::vector<std::string> lines = root_.Lines("stock.dat");
    for (int s = 1; s <= kStocks; ++s) {
      std::vector<std::string> f = e2e::Fields(lines.at(s - 1));
      if (s == kFoldStock) f[4] = "34.8", f[5] = "26", f[6] = "0", f[7] = "0", f[8] = "26";
      if (s == kSplitStock) f[4] = "200", f[5] = "39.2", f[6] = "0", f[7] = "0", f[8] = "200";
      stocks += Joined(f) + "\r\n";
    }
    root_.Write("stock.dat", stocks);
    std::string news;
    for (int n = 1; n <= 90; ++n)
      news += "Floods close another of Blackfen's copper pits (bulletin " + std::to_string(n) +
              ").\r\n" + std::to_string(kFoldStock) + ",-20.00\r\n";
    root_.Write("news.dat", news);
  }

  // The host's league and every board made and joined with the tool alone.
  void SetUp() override {
    MakeLeagueWorld();
    const std::string date = "2027-01-04 12:00:00";
    const std::string host_key =
        KeyIn(Sysop({"-w", kLeagueFolder, "league", "create", kLeague, "--from", "."}, date));
    for (const Board& board : boards_) {
      Sysop({"-w", board.folder, "new", "--from", e2e::WorldSource("default").string()}, date);
      const std::string key = KeyIn(OnBoard(
          board, {"join", kLeague, std::to_string(board.number), kHostAddress, host_key}, date));
      OnHost({"add-board", std::to_string(board.number), board.name, board.address, key}, date);
    }
  }

  std::vector<std::vector<std::string>> StockRows(const std::string& folder) const {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : root_.Lines(folder + "/stock.dat"))
      rows.push_back(e2e::Fields(line));
    return rows;
  }

  std::map<std::string, Player> Players(const Board& board) const {
    std::map<std::string, Player> players;
    const std::vector<std::string> lines = root_.Lines(board.folder + "/trduser.dat");
    for (std::size_t l = 1; l < lines.size(); ++l) {
      const std::vector<std::string> f = e2e::Fields(lines[l]);
      if (f.size() != 3 + kStocks) throw std::runtime_error("a player row: " + lines[l]);
      Player& player = players[f[0]];
      player.cash = Number(f[1]);
      for (int s = 0; s < kStocks; ++s) player.holdings[s] = Number(f[3 + s]);
    }
    return players;
  }

  // One call on the board: buys, a sale and a failed purchase, each one
  // checked in the board's files; `more` adds keys before the exit.
  std::vector<std::string> TradingCall(const Board& board, const std::string& date, bool league,
                                       const std::string& more = "") {
    const Player before = Players(board)[board.caller];
    const auto stocks_before = StockRows(board.folder);
    const std::string day_before = root_.Read(board.folder + "/dayfile.dat");
    e2e::Run run;
    run.program = board.program;
    run.args = {"-l", board.caller, "--utf8"};
    run.dir = root_.path() / board.folder;
    run.date = date;
    // Each board's caller buys a different number, so the ranking has an order.
    const int copper = 5 * board.number;
    const std::string keys =
        "\n\n\n\n\n"          // title, enrolment or welcome, dividend, top investors; spares redraw
        "9\n\n"               // the trading desk and its financial position
        "1\n1\n" + std::to_string(copper) + "\n\n"  // buy Blackfen Copper
        "1\n2\n2\n\n"         // buy 2 Northvale Railways
        "2\n2\n1\n\n"         // sell 1 of them
        "1\n4\n9999999\n\n"   // more Amberly than the league has: its price rises
        "4\n" + more + "x\n";
    const e2e::Result result = e2e::RunPiped(run, keys);
    if (result.timed_out || result.status != 0)
      throw std::runtime_error(board.caller + "'s call ended with " +
                               std::to_string(result.status) + ": " + result.errors);
    const std::vector<std::string> screens = e2e::Screens(result.output, 60);
    EXPECT_EQ(Count(screens, "Transaction completed..."), 3) << board.name << " " << date;
    EXPECT_EQ(Count(screens, "Sorry...there are not enough stock available"), 1)
        << board.name << " " << date;

    const Player after = Players(board)[board.caller];
    const auto stocks_after = StockRows(board.folder);
    for (int s = 1; s <= kStocks; ++s) {
      const double bought = s == kFoldStock ? copper : s == kSplitStock ? 1 : 0;
      EXPECT_EQ(after.holdings[s - 1], before.holdings[s - 1] + bought)
          << board.name << " " << date << " stock " << s;
    }
    if (league) {
      // A member's call runs no market day: only the failed order moved a price.
      EXPECT_EQ(root_.Read(board.folder + "/dayfile.dat"), day_before) << board.name;
      EXPECT_NEAR(Number(stocks_after[kRaisedStock - 1][8]),
                  Number(stocks_before[kRaisedStock - 1][8]) + static_cast<double>(0.1f), 1e-9)
          << board.name << " " << date;
      EXPECT_FALSE(Has(result.output, "has not arrived")) << board.name << " " << date;
    }
    return screens;
  }

  void CallEveryBoard(int day, bool league, const std::string& more = "") {
    for (const Board& board : boards_) TradingCall(board, kDays[day], league, more);
  }

  // The host's packets, each into the folder of the board it is for.
  void CarryMarketPackets() {
    int carried = 0;
    for (const auto& entry : fs::directory_iterator(root_.path() / kHostOutbound)) {
      const std::string name = entry.path().filename();
      const int to = std::stoi(name.substr(1, 2), nullptr, 16);
      for (const Board& board : boards_) {
        if (board.number != to) continue;
        const fs::path inbound = root_.path() / "mail" / board.folder;
        fs::create_directories(inbound);
        fs::rename(entry.path(), inbound / name);
        ++carried;
      }
    }
    EXPECT_EQ(carried, 3);
  }

  struct NightSeen {
    std::string events;                   // "fold of BCM, split of NVR" as the log says
    std::map<int, std::map<std::string, Player>> before;  // every board's players before
    std::vector<std::vector<std::string>> stocksBefore;   // the league's market before
  };

  // One night's job on every folder, in order: each board reports its day,
  // the host takes the reports in, runs the league day and sends; each board
  // applies its market packet and reports at once, and the host takes those.
  NightSeen Night(int day) {
    const std::string date = kNights[day - 1];
    NightSeen seen;
    if (day > 1) {  // on the first night the boards have traded on their own markets only
      for (const Board& board : boards_) OnBoard(board, {"send", kHostInbound}, date);
      EXPECT_TRUE(
          Has(OnHost({"receive", kHostInbound}, date), "took 3 board reports; set aside 0"));
    }
    for (const Board& board : boards_) seen.before[board.number] = Players(board);
    seen.stocksBefore = StockRows(kLeagueFolder);
    const std::string ran = OnHost({"day"}, date, kNightSeeds[day - 1]);
    EXPECT_TRUE(Has(ran, "ran league day " + std::to_string(day) + " of ")) << ran;
    const std::string sent = OnHost({"send", kHostOutbound}, date);
    EXPECT_TRUE(Has(sent, "wrote 3 market packets of league day " + std::to_string(day)))
        << sent;
    CarryMarketPackets();
    for (const Board& board : boards_) {
      const std::string got = OnBoard(board, {"receive", "mail/" + board.folder}, date);
      EXPECT_TRUE(Has(got, "applied 1 market packet; set aside 0")) << board.name << ": " << got;
      OnBoard(board, {"send", kHostInbound}, date);
    }
    EXPECT_TRUE(Has(OnHost({"receive", kHostInbound}, date), "took 3 board reports; set aside 0"));

    const std::vector<std::string> log = root_.Lines(std::string(kLeagueFolder) + "/twy.log");
    for (const std::string& line : log) {
      const std::size_t at = line.find("market packets; ");
      if (Has(line, "league day: ran league day " + std::to_string(day) + " of") &&
          at != std::string::npos)
        seen.events = line.substr(at + 16);
    }
    return seen;
  }

  // Every board shows the host's market: every stock.dat field but the two
  // share counts, and the same day file.
  void ExpectTheLeaguesPrices(int day) {
    const auto league = StockRows(kLeagueFolder);
    for (const Board& board : boards_) {
      const auto rows = StockRows(board.folder);
      ASSERT_EQ(rows.size(), league.size());
      for (std::size_t s = 0; s < rows.size(); ++s) {
        std::vector<std::string> ours = rows[s], theirs = league[s];
        ours.erase(ours.begin() + 2, ours.begin() + 4);
        theirs.erase(theirs.begin() + 2, theirs.begin() + 4);
        EXPECT_EQ(Joined(ours), Joined(theirs)) << board.name << ", day " << day;
      }
      EXPECT_EQ(root_.Read(board.folder + "/dayfile.dat"),
                root_.Read(std::string(kLeagueFolder) + "/dayfile.dat"))
          << board.name << ", day " << day;
      EXPECT_TRUE(Has(OnBoard(board, {"status"}, kNights[day - 1]),
                      "applied the market packet of league day " + std::to_string(day)));
    }
    EXPECT_TRUE(Has(OnHost({"status"}, kNights[day - 1]), "0 boards late"));
  }

  // The shares held on all boards together never exceed the league's issue,
  // and each board's counts are its players' holdings and its allotment.
  void ExpectTheSharesRule(int day) {
    const auto league = StockRows(kLeagueFolder);
    Holdings all{};
    for (const Board& board : boards_) {
      Holdings held{};
      for (const auto& [name, player] : Players(board))
        for (int s = 0; s < kStocks; ++s) held[s] += player.holdings[s];
      const auto rows = StockRows(board.folder);
      for (int s = 0; s < kStocks; ++s) {
        EXPECT_EQ(Number(rows[s][3]), held[s]) << board.name << " stock " << s + 1;
        EXPECT_LE(held[s], Number(rows[s][2])) << board.name << " stock " << s + 1;
        all[s] += held[s];
      }
    }
    for (int s = 0; s < kStocks; ++s)
      EXPECT_LE(all[s], Number(league[s][2])) << "day " << day << " stock " << s + 1;
  }

  // What the night did to every board's players: the first market sold
  // every holding at the league's prices; later ones wiped the folded
  // stocks and doubled the split ones.
  void ExpectTheNightsEvents(int day, const NightSeen& seen) {
    const auto league = StockRows(kLeagueFolder);
    std::array<char, kStocks> event{};  // 'f' fold, 's' split
    for (int s = 0; s < kStocks; ++s) {
      const std::string code = league[s][1];
      if (Has(seen.events, "fold of " + code)) event[s] = 'f';
      if (Has(seen.events, "split of " + code)) event[s] = 's';
    }
    for (const Board& board : boards_) {
      const auto now = Players(board);
      for (const auto& [name, was] : seen.before.at(board.number)) {
        const Player& is = now.at(name);
        double proceeds = 0;
        for (int s = 0; s < kStocks; ++s) {
          double expected = was.holdings[s];
          if (day == 1) {
            proceeds += expected * Number(league[s][8]);
            expected = 0;
          }
          if (event[s] == 'f') expected = 0;
          if (event[s] == 's') expected *= 2;
          EXPECT_EQ(is.holdings[s], expected) << board.name << " " << name << " stock " << s + 1;
        }
        EXPECT_NEAR(is.cash, was.cash + proceeds, 0.01) << board.name << " " << name;
      }
    }
  }

  e2e::WorldCopy root_{"default"};
  std::vector<Board> boards_;
};

TEST_F(LeagueOfThreeBoards, ThreeDaysGiveEveryBoardOneMarketItsEventsAndOneRanking) {
  CallEveryBoard(0, false);  // lone boards still: each on its own market

  for (int day = 1; day <= 3; ++day) {
    const NightSeen seen = Night(day);
    ExpectTheLeaguesPrices(day);
    ExpectTheSharesRule(day);
    ExpectTheNightsEvents(day, seen);
    const auto league = StockRows(kLeagueFolder);
    if (day > 1) {
      // The three boards' failed orders of the day raised the league's price.
      const double raised = Number(seen.stocksBefore[kRaisedStock - 1][8]) +
                            3 * static_cast<double>(0.1f);
      EXPECT_NEAR(Number(league[kRaisedStock - 1][9]), raised, 1e-6) << "day " << day;
    }
    if (day == 2) {
      EXPECT_TRUE(Has(seen.events, "fold of BCM")) << seen.events;
      EXPECT_EQ(league[kFoldStock - 1][8], "50.00");
    }
    if (day == 3) {
      EXPECT_TRUE(Has(seen.events, "split of NVR")) << seen.events;
      EXPECT_EQ(Number(league[kSplitStock - 1][2]),
                2 * Number(seen.stocksBefore[kSplitStock - 1][2]));
    }
    CallEveryBoard(day, true);
  }

  // The standings name every board's caller with the board's name: on the
  // host's bulletin, a member's, and the [L] screen of every board.
  const std::string date = kDays[3];
  for (const std::string& bulletin : {OnHost({"standings", "--ascii"}, date),
                                      OnBoard(boards_[2], {"standings", "--ascii"}, date)}) {
    EXPECT_TRUE(Has(bulletin, "Top investors of the Harbour League")) << bulletin;
    for (const Board& board : boards_)
      EXPECT_TRUE(LineNames(bulletin, board.caller, board.name)) << board.name << "\n" << bulletin;
  }
  for (const Board& board : boards_) {
    const std::vector<std::string> screens = TradingCall(board, date, true, "l\n\n");
    EXPECT_TRUE(e2e::AnyScreenHas(screens, "[L] League Standings")) << board.name;
    bool shown = false;
    for (const std::string& screen : screens) {
      if (!Has(screen, "TRADEWYN:  League Standings")) continue;
      shown = true;
      for (const Board& other : boards_)
        EXPECT_TRUE(LineNames(screen, other.caller, other.name)) << board.name << "\n" << screen;
    }
    EXPECT_TRUE(shown) << board.name;
  }
}

// The standings say as of which league day and market they are, and name
// each board whose players they lack or show from an older report, with
// why: no report yet; no report since a date (a forgotten nightly send);
// not yet in the market (a board that left and joined again). The [L]
// screen of a board, the host's bulletin and a member's all say the same.
TEST_F(LeagueOfThreeBoards, TheStandingsSayTheirDayAndNameTheBoardsApart) {
  const Board& light = boards_[0];
  const Board& shore = boards_[1];
  const Board& hill = boards_[2];
  // The [L] screen of a call on Harbour Light at `date`.
  const auto standings_screen = [&](const std::string& date) {
    e2e::Run run;
    run.program = light.program;
    run.args = {"-l", light.caller, "--utf8"};
    run.dir = root_.path() / light.folder;
    run.date = date;
    const e2e::Result result = e2e::RunPiped(run, "\n\n\n\n\nl\n\nx\n");
    EXPECT_EQ(result.status, 0) << result.errors;
    for (const std::string& screen : e2e::Screens(result.output))
      if (Has(screen, "TRADEWYN:  League Standings")) return screen;
    return std::string("no standings screen");
  };
  // `late`: the league day finds a board late (it exits with 1).
  const auto night = [&](const std::string& date, const std::vector<const Board*>& reporting,
                         bool late = false) {
    for (const Board* board : reporting) OnBoard(*board, {"send", kHostInbound}, date);
    if (!reporting.empty()) OnHost({"receive", kHostInbound}, date);
    OnHost({"day"}, date, std::nullopt, late ? 1 : 0);
    OnHost({"send", kHostOutbound}, date);
    CarryMarketPackets();
    for (const Board& board : boards_) {
      OnBoard(board, {"receive", "mail/" + board.folder}, date);
      OnBoard(board, {"send", kHostInbound}, date);
    }
    OnHost({"receive", kHostInbound}, date);
  };

  // Night 1: no board has reported yet.
  night(kNights[0], {});
  std::string screen = standings_screen(kDays[1]);
  EXPECT_TRUE(Has(screen, "As of league day 1, the market of 01-05-2027:")) << screen;
  EXPECT_TRUE(Has(screen, "No player is ranked yet.")) << screen;
  for (const Board& board : boards_)
    EXPECT_TRUE(LineNames(screen, board.name, "no report yet: no players shown")) << screen;

  // Night 2: Hill Top forgets its nightly send; its last report is the one
  // it made on 01-05-2027, as soon as its first market came.
  CallEveryBoard(1, true);
  night(kNights[1], {&light, &shore});
  screen = standings_screen(kDays[2]);
  EXPECT_TRUE(Has(screen, "As of league day 2, the market of 01-06-2027:")) << screen;
  EXPECT_TRUE(LineNames(screen, light.caller, light.name)) << screen;
  EXPECT_TRUE(LineNames(screen, hill.name, "no report since 01-05-2027: players as they were then"))
      << screen;
  EXPECT_FALSE(Has(screen, shore.name + "....... no")) << screen;

  // Far Shore leaves and joins again before night 3: no market applied
  // since, so its players are out of the ranking, and it is said why.
  OnBoard(shore, {"leave"}, kDays[2]);
  const std::string host_key = KeyIn(root_.Read(std::string(kLeagueFolder) + "/host.pub"));
  OnBoard(shore, {"join", kLeague, std::to_string(shore.number), kHostAddress, host_key}, kDays[2]);
  // Its report says it applied no packet: the host finds it late.
  night(kNights[2], {&light, &shore, &hill}, true);
  screen = standings_screen(kDays[3]);
  EXPECT_TRUE(Has(screen, "As of league day 3, the market of 01-07-2027:")) << screen;
  EXPECT_TRUE(LineNames(screen, shore.name, "not yet in the market: no players shown")) << screen;
  EXPECT_FALSE(LineNames(screen, shore.caller, shore.name)) << screen;
  EXPECT_FALSE(Has(screen, hill.name + "................ no report")) << screen;
  for (const std::string& bulletin : {OnHost({"standings", "--ascii"}, kDays[3]),
                                      OnBoard(hill, {"standings", "--ascii"}, kDays[3])}) {
    EXPECT_TRUE(Has(bulletin, "As of league day 3, the market of 01-07-2027")) << bulletin;
    EXPECT_TRUE(LineNames(bulletin, shore.name, "not yet in the market: no players shown"))
        << bulletin;
  }
}

}  // namespace
