// A member board's side of a league: league.dat, applying the host's market
// packet and reporting back.
#include "league/member.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <utility>

#include "base/visible_text.h"
#include "data/bounded_file.h"
#include "data/data_files.h"
#include "data/file_error.h"
#include "data/file_system.h"
#include "data/net_worth.h"
#include "data/number_text.h"
#include "game/failure.h"
#include "game/game.h"

namespace league {
namespace {

// The first line of league.dat, compared whole: ReadLeagueState refuses a file that starts with
// anything else.
constexpr const char* kMagic = "TRADEWYN LEAGUE STATE 1";
// A full ranking and every board's name are a few kilobytes.
constexpr std::size_t kMaxStateBytes = 64 * 1024;

// ---- league.dat's text -----------------------------------------------

std::string FloatText(float value) {
  // to_chars without a format writes the shortest text that reads back as the same float, with a
  // point as the decimal sign whatever the locale. 32 bytes hold the longest such text, so its
  // error code is not looked at.
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// Kept apart from FloatText so that a count of shares is not rounded to single precision on its
// way to the file.
std::string DoubleText(double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// The file is read line by line, so a line end inside a name would start a line of its own, which
// the reader would refuse or take for another key.
void RefuseLineEnd(const std::string& text) {
  if (text.find_first_of("\r\n") != std::string::npos)
    throw data::FileError(data::FileProblem::kCannotWrite,
                          std::string("could not write ") + kLeagueFile +
                              ": a name holds a line end, which the file cannot store");
}

// A cursor over the file's text. Its helpers give back a checked value or throw through Fail, so
// ReadLeagueState needs no error handling of its own.
class StateReader {
 public:
  StateReader(std::string path, const std::string& text) : path_(std::move(path)), in_(text) {}

  // What `why` echoes of the file shows its control bytes as '?'.
  [[noreturn]] void Fail(const std::string& why) const {
    // line_ is the line last read, so a value has to be checked before the next line is fetched,
    // or the message names the wrong line.
    throw data::FileError(data::FileProblem::kBadContent,
                          path_ + " line " + std::to_string(line_) + ": " +
                              base::VisibleText(why) +
                              "; the file is damaged - restore it from a backup, or leave the "
                              "league and join it again");
  }

  // The next line; false at the end of the file.
  bool Next(std::string& line) {
    // A last line without a line end still counts as a line. The '\r' is dropped below because the
    // text is cut at '\n' while the file is written with "\r\n"; a file with bare '\n' reads the
    // same.
    if (!std::getline(in_, line)) return false;
    ++line_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }

  // "key: rest" of the next line, which must be there.
  std::string Expect(const std::string& key) {
    // For the lines whose place is fixed. The optional ones further down are matched with Split
    // instead, which does not fail on another key.
    std::string line;
    if (!Next(line)) Fail("the file ends before its \"" + key + "\" line");
    std::string value;
    if (!Split(line, key, value)) Fail("expected a \"" + key + ":\" line");
    return value;
  }

  static bool Split(const std::string& line, const std::string& key, std::string& value) {
    // The order of the two tests matters: a line shorter than the key fails the first, so the
    // second never starts beyond the line's end, where compare would throw. "applied: 12,14" with
    // the key "applied" gives "12,14".
    if (line.compare(0, key.size(), key) != 0 || line.compare(key.size(), 2, ": ") != 0)
      return false;
    value = line.substr(key.size() + 2);
    return true;
  }

  // Comma-separated fields; the last takes the rest of the line (a name).
  std::vector<std::string> Fields(const std::string& text, std::size_t count) {
    // With a count of 3, "2,1500.5,Smith, John" gives "2", "1500.5" and "Smith, John": two commas
    // are used up and later ones stay in the last field. A list of numbers must therefore check
    // its last field for a comma itself.
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
      const auto comma = text.find(',', at);
      if (comma == std::string::npos) Fail("expected " + std::to_string(count) + " fields");
      fields.push_back(text.substr(at, comma - at));
      at = comma + 1;
    }
    fields.push_back(text.substr(at));
    return fields;
  }

  std::int64_t Whole(const std::string& text, std::int64_t low, std::int64_t high) {
    std::int64_t value = 0;
    // from_chars skips no blanks and takes no plus sign, and reports a number too large for 64
    // bits as an error. The test of `end` refuses what follows the digits, as in "3x". Both bounds
    // are allowed values.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
      Fail("\"" + text + "\" is no whole number from " + std::to_string(low) + " to " +
           std::to_string(high));
    return value;
  }

  double Shares(const std::string& text) {
    double value = 0;
    // Fractions are accepted. from_chars also reads "inf" and "nan", and a NaN would pass the test
    // for less than 0, hence isfinite.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < 0)
      Fail("\"" + text + "\" is no number of shares");
    return value;
  }

  // Unlike Shares this lets a negative value through, since a net worth may be below zero.
  float Real(const std::string& text) {
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
      Fail("\"" + text + "\" is no net worth");
    return value;
  }

  std::string Name(const std::string& text, std::size_t most) {
    // The length is counted in bytes.
    if (text.empty() || text.size() > most)
      Fail("a name must be 1 to " + std::to_string(most) + " characters");
    return text;
  }

 private:
  std::string path_;
  std::istringstream in_;
  int line_ = 0;
};


// ---- applying a market packet ----------------------------------------

LeagueState StateOrFresh(data::FileSystem& fs) {
  // Just a missing file stands for a fresh state. A damaged one is thrown on: taking it for fresh
  // would forget the applied sequence, so an old packet could be applied again and every holding
  // sold as at a first market.
  try {
    return ReadLeagueState(kLeagueFile, fs);
  } catch (const data::FileError& error) {
    if (error.problem() != data::FileProblem::kMissing) throw;
    LeagueState fresh;
    // Nothing has been applied yet, so SeedFirstCallAfterApply has nothing to do until
    // KeepStanding clears this flag.
    fresh.seeded = true;
    return fresh;
  }
}

bool IsNewer(const Header& header, const LeagueState& state) {
  // The sequence must exceed both marks, while the day may equal the last one. With 7 applied and
  // 9 left behind, packets 8 and 9 are refused and 10 is taken, if its league day is not before
  // the applied day.
  return header.sequence > std::max(state.appliedSequence, state.leftSequence) &&
         header.leagueDay >= state.appliedDay;
}

// The board's lone-board holdings become cash at the league's prices, with
// no commission: the board then holds nothing the league has not allotted.
void SellHoldings(game::Game& game, const data::StockTable& league_stocks) {
  for (int r = 1; r <= game.players.playerCount; ++r) {
    data::Player& row = game.Row(r);
    for (int s = 0; s < data::kStockCount; ++s) {
      const double held = data::ValueOf(row.holdings[s]);
      if (held > 0) {
        // The proceeds are rounded to single precision before they are added to the cash. 50
        // shares at 12.5 bring 625, so a cash of 1000 becomes 1625.
        const float proceeds = data::ToSingle(held * data::ValueOf(league_stocks[s].price));
        row.cash = data::NumberText(data::ValueOf(row.cash) + static_cast<double>(proceeds));
      }
      // Written for an empty holding too, so that every row ends with the same text "0".
      row.holdings[s] = "0";
    }
  }
}

// The folds and splits of the days after `applied_day`, oldest first, done
// to the board's players as the market day does them.
void ApplyEvents(game::Game& game, std::vector<StockEvent> events, std::int64_t applied_day,
                 std::int64_t packet_day) {
  // `events` is a copy, so the sorting leaves the packet's own list as it was.
  std::stable_sort(events.begin(), events.end(),
                   [](const StockEvent& a, const StockEvent& b) { return a.leagueDay < b.leagueDay; });
  for (const StockEvent& event : events) {
    // The days taken are those after applied_day up to and including packet_day. With 10 applied
    // and a packet of day 12, the events of days 11 and 12 are done and that of day 10 is skipped;
    // without this, a split carried by two packets would double a holding twice.
    if (event.leagueDay <= applied_day || event.leagueDay > packet_day) continue;
    // Stocks are numbered from 1 in an event and from 0 in the holdings, so the range is checked
    // before the index is formed.
    if (event.stock < 1 || event.stock > data::kStockCount) continue;
    for (int r = 1; r <= game.players.playerCount; ++r) {
      std::string& holding = game.Row(r).holdings[event.stock - 1];
      if (event.kind == EventKind::kFold) {
        holding = "0";
      } else if (data::ValueOf(holding) > 0) {
        // 100 shares become 200; the price is not touched here, as TakeMarket brings the packet's.
        holding = data::NumberText(data::ValueOf(holding) * 2);
      }
    }
  }
}

std::array<double, data::kStockCount> HeldByPlayers(const data::PlayerTable& players) {
  // The braces start the sums at zero. Rows are counted from 0 here, because the table is read
  // directly and not through Game::Row, which counts from 1.
  std::array<double, data::kStockCount> held{};
  for (int r = 0; r < players.playerCount; ++r)
    for (int s = 0; s < data::kStockCount; ++s) held[s] += data::ValueOf(players.rows[r].holdings[s]);
  return held;
}

void TakeMarket(game::Game& game, const MarketPacket& packet) {
  // Counted from the players' rows as they stand now, so the sale or the folds and splits must be
  // done before this call.
  const auto held = HeldByPlayers(game.players);
  for (int s = 0; s < data::kStockCount; ++s) {
    data::Stock& stock = game.stocks[s];
    // The copy replaces the whole stock, the packet's share counts included, so the board's own
    // two counts have to be set after it. An allotment of 1000 with 620 held leaves 380 free; one
    // of 500 with 620 held is raised to 620.
    stock = packet.stocks[s];
    stock.sharesHeld = data::BareNumberText(held[s]);
    // Never fewer issued than held: a smaller allotment leaves none free.
    stock.sharesIssued = data::BareNumberText(std::max(packet.allotment[s], held[s]));
  }
  // The net worths below come last, because they depend on the new prices as well as on the
  // changed holdings and cash.
  game.day = packet.day;
  for (int r = 1; r <= game.players.playerCount; ++r)
    game.NetWorth(r) = data::NetWorthOf(game.stocks, game.Row(r));
}

void KeepStanding(LeagueState& state, const MarketPacket& packet) {
  // From here on the state describes the new packet. IsNewer, SaleOf and ApplyEvents compare
  // against the old day and sequence, so they must have run before.
  state.appliedDay = packet.header.leagueDay;
  state.appliedSequence = packet.header.sequence;
  // Asks the next SeedFirstCallAfterApply to seed the random numbers once for this market.
  state.seeded = false;
  state.ranking = packet.ranking;
  state.boards = packet.boards;
  state.standings = packet.standings;
  state.league = packet.header.league;
  for (int s = 0; s < data::kStockCount; ++s) {
    // The prices are the base from which MakeBoardReport measures rises. The issued counts are the
    // packet's own, not the board's allotment that TakeMarket puts in the stock table;
    // GiveBackMarket needs them later.
    state.appliedPrices[s] = packet.stocks[s].price;
    state.leagueIssued[s] = data::ValueOf(packet.stocks[s].sharesIssued);
  }
}

// Why a packet sells every holding: none, the board's first market, or one
// too far behind its last for the packet's folds and splits to reach back.
enum class Sale { kNone, kFirst, kTooFarBehind };

// A packet carries the folds and splits of its last kMaxEventDays days; a
// board whose last market is older may have missed one, and a fold missed
// would make old shares of a re-issued stock count as new ones.
Sale SaleOf(const MarketPacket& packet, const LeagueState& state) {
  // Tested first, since without an applied market there is no last day to measure from.
  if (state.appliedSequence == 0) return Sale::kFirst;
  // A gap equal to the limit is still covered. Were the limit 10, a board at day 5 taking day 15
  // would need days 6 to 15, which are ten; at day 16 it would lack day 6.
  if (packet.header.leagueDay - state.appliedDay > kMaxEventDays) return Sale::kTooFarBehind;
  return Sale::kNone;
}

// What the apply's line says beyond the day: why every holding was sold.
std::string SaleNote(Sale sale, std::int64_t last_day) {
  // last_day matters just for a board too far behind, and must be the day applied before this
  // packet.
  if (sale == Sale::kFirst)
    return "; this board's first market: every holding was sold at the league's prices, "
           "no commission";
  if (sale == Sale::kTooFarBehind)
    return "; the board's last market, of league day " + std::to_string(last_day) +
           ", is older than the " + std::to_string(kMaxEventDays) +
           " days of folds and splits a packet carries: every holding was sold at the "
           "league's prices, no commission";
  return {};
}

// "HH:MM" of the seconds since midnight.
std::string ClockTime(int seconds) {
  // The clamp keeps the result between 00:00 and 23:59, so two digits suffice for each part. 34500
  // seconds are 575 minutes, which gives "09:35".
  const int minutes = std::clamp(seconds, 0, 24 * 3600 - 1) / 60;
  const auto two = [](int n) { return std::string(1, static_cast<char>('0' + n / 10)) +
                                      static_cast<char>('0' + n % 10); };
  return two(minutes / 60) + ":" + two(minutes % 60);
}

ReportedPlayer ReportOf(const data::StockTable& stocks, const data::Player& row) {
  ReportedPlayer player;
  player.playerName = row.playerName;
  player.cash = row.cash;
  player.lastCallDate = row.lastCallDate;
  player.holdings = row.holdings;
  // Worked out from the current prices and holdings, not copied from a stored figure, so it agrees
  // with the rest of the report.
  player.netWorth = data::NetWorthOf(stocks, row);
  return player;
}

}  // namespace

// The counterpart of ReadLeagueState: the lines down to the prices have a fixed order there, so a
// change here needs the same change in the reader. A text that cannot be stored throws before
// anything is returned.
std::string LeagueStateText(const LeagueState& state) {
  std::string text = std::string(kMagic) + "\r\n";
  text += "applied: " + std::to_string(state.appliedDay) + "," +
          std::to_string(state.appliedSequence) + "\r\n";
  text += "report: " + std::to_string(state.reportSequence) + "\r\n";
  text += std::string("seeded: ") + (state.seeded ? "1" : "0") + "\r\n";
  text += "prices: ";
  for (int s = 0; s < data::kStockCount; ++s) {
    // The prices are joined by commas, so a comma inside one would shift those after it into the
    // wrong stocks.
    if (state.appliedPrices[s].find_first_of(",\r\n") != std::string::npos)
      throw data::FileError(data::FileProblem::kCannotWrite,
                            std::string("could not write ") + kLeagueFile +
                                ": a price holds a comma or line end");
    text += (s == 0 ? "" : ",") + state.appliedPrices[s];
  }
  text += "\r\n";
  // This line and the ones below are written when there is something to say; the reader leaves the
  // state's default where one is absent.
  if (!state.league.empty()) {
    RefuseLineEnd(state.league);
    text += "league: " + state.league + "\r\n";
  }
  if (state.leftSequence > 0) text += "left: " + std::to_string(state.leftSequence) + "\r\n";
  if (!state.appliedSignature.empty()) {
    RefuseLineEnd(state.appliedSignature);
    text += "signature: " + state.appliedSignature + "\r\n";
  }
  // All zeros means that no counts are known. The line is then left out, and GiveBackMarket falls
  // back on the board's own counts.
  if (state.leagueIssued != std::array<double, data::kStockCount>{}) {
    text += "issued: ";
    for (int s = 0; s < data::kStockCount; ++s)
      text += (s == 0 ? "" : ",") + DoubleText(state.leagueIssued[s]);
    text += "\r\n";
  }
  for (const BoardName& board : state.boards) {
    RefuseLineEnd(board.name);
    text += "board: " + std::to_string(board.board) + "," + board.name + "\r\n";
  }
  // The name stands last because it may hold commas, which Fields leaves in the last field.
  for (const RankedInvestor& investor : state.ranking) {
    RefuseLineEnd(investor.playerName);
    text += "investor: " + std::to_string(investor.board) + "," + FloatText(investor.netWorth) +
            "," + investor.playerName + "\r\n";
  }
  for (const BoardStanding& standing : state.standings) {
    RefuseLineEnd(standing.since);
    // The kind is stored as its number, so renumbering StandingKind would change the meaning of
    // files already written.
    text += "standing: " + std::to_string(standing.board) + "," +
            std::to_string(static_cast<int>(standing.kind)) + "," + standing.since + "\r\n";
  }
  return text;
}

LeagueState ReadLeagueState(const std::string& path, data::FileSystem& fs) {
  // The size is bounded before any parsing. What follows either returns a complete state or
  // throws; a half-read one does not reach the caller.
  const std::string text = data::ReadBoundedFile(path, kMaxStateBytes, fs);
  StateReader in(path, text);
  if (text.find('\0') != std::string::npos) in.Fail("it holds a NUL byte");
  std::string line;
  if (!in.Next(line) || line != kMagic) in.Fail("it does not start with \"" + std::string(kMagic) + "\"");
  LeagueState state;
  const auto applied = in.Fields(in.Expect("applied"), 2);
  state.appliedDay = in.Whole(applied[0], 0, kMaxCount);
  state.appliedSequence = in.Whole(applied[1], 0, kMaxCount);
  state.reportSequence = in.Whole(in.Expect("report"), 0, kMaxCount);
  state.seeded = in.Whole(in.Expect("seeded"), 0, 1) == 1;
  const auto prices = in.Fields(in.Expect("prices"), data::kStockCount);
  for (int s = 0; s < data::kStockCount; ++s) {
    // Fields leaves the rest of the line in the last field, so a sixteenth price would show up as
    // a comma in the fifteenth. The prices stay text and are not checked as numbers here.
    if (prices[s].find(',') != std::string::npos) in.Fail("expected 15 prices");
    state.appliedPrices[s] = prices[s];
  }
  bool league = false, left = false, issued = false, signature = false;
  // A second line of these kinds would silently replace the first, so it is refused. The kinds
  // that may repeat are bounded by their number instead.
  const auto once = [&](bool& seen, const char* key) {
    if (seen) in.Fail(std::string("a second \"") + key + ":\" line");
    seen = true;
  };
  while (in.Next(line)) {
    std::string value;
    if (StateReader::Split(line, "league", value)) {
      once(league, "league");
      if (!LeagueNameRefusal(value).empty()) in.Fail("\"" + value + "\" is no league name");
      state.league = value;
    } else if (StateReader::Split(line, "left", value)) {
      once(left, "left");
      state.leftSequence = in.Whole(value, 0, kMaxCount);
    } else if (StateReader::Split(line, "signature", value)) {
      once(signature, "signature");
      // 128 lowercase hex digits, that is 64 bytes. Capitals are refused because ApplyMarketPacket
      // compares signatures as text.
      if (value.size() != 128 || value.find_first_not_of("0123456789abcdef") != std::string::npos)
        in.Fail("\"" + value + "\" is no packet's signature");
      state.appliedSignature = value;
    } else if (StateReader::Split(line, "issued", value)) {
      once(issued, "issued");
      const auto fields = in.Fields(value, data::kStockCount);
      for (int s = 0; s < data::kStockCount; ++s) {
        if (fields[s].find(',') != std::string::npos) in.Fail("expected 15 numbers of shares");
        state.leagueIssued[s] = in.Shares(fields[s]);
      }
    } else if (StateReader::Split(line, "board", value)) {
      // Tested before the line is added: the board that reaches the limit is accepted and the next
      // one refused.
      if (state.boards.size() >= static_cast<std::size_t>(kMaxBoards)) in.Fail("too many boards");
      const auto fields = in.Fields(value, 2);
      state.boards.push_back({static_cast<int>(in.Whole(fields[0], 0, kMaxBoards)),
                              in.Name(fields[1], kMaxBoardName)});
    } else if (StateReader::Split(line, "investor", value)) {
      if (state.ranking.size() >= static_cast<std::size_t>(kRankingSize))
        in.Fail("more than " + std::to_string(kRankingSize) + " investors");
      const auto fields = in.Fields(value, 3);
      RankedInvestor investor;
      investor.board = static_cast<int>(in.Whole(fields[0], 0, kMaxBoards));
      investor.netWorth = in.Real(fields[1]);
      investor.playerName = in.Name(fields[2], kMaxPlayerName);
      state.ranking.push_back(std::move(investor));
    } else if (StateReader::Split(line, "standing", value)) {
      if (state.standings.size() >= static_cast<std::size_t>(kMaxBoards))
        in.Fail("too many boards standing apart");
      const auto fields = in.Fields(value, 3);
      BoardStanding standing;
      standing.board = static_cast<int>(in.Whole(fields[0], 0, kMaxBoards));
      // The number is checked against the first and last kind before the cast, so no other value
      // gets into the enum.
      standing.kind = static_cast<StandingKind>(
          in.Whole(fields[1], static_cast<int>(StandingKind::kNoReport),
                   static_cast<int>(StandingKind::kLeft)));
      if (fields[2].size() > kMaxValueText) in.Fail("a date is longer than a date");
      standing.since = fields[2];
      state.standings.push_back(std::move(standing));
    } else if (!line.empty()) {
      // Blank lines are passed over, but an unknown key is a fault: if it were ignored, its
      // content would be lost when the file is next written.
      in.Fail("expected a \"board:\", \"investor:\" or \"standing:\" line");
    }
  }
  return state;
}

bool IsMemberFolder(const std::string& settings_path,
                    const std::function<void(const std::string&)>& log) {
  // A folder counts as a member's when league.dat exists, the settings name a league and a market
  // has been applied. Having joined or made a report is not enough.
  if (!data::Exists(kLeagueFile)) return false;
  if (LeagueNamed(settings_path, log).empty()) return false;
  try {
    return ReadLeagueState(kLeagueFile).appliedSequence > 0;
  } catch (const data::FileError&) {
    return true;  // damaged: the league's market may be in the files already
  }
}

LeagueState LeftState(const LeagueState& state) {
  // Starts from defaults, so the ranking, prices and signature are dropped and a later market
  // counts as a first one, which sells the holdings. The higher mark is kept: 4 left and 9 applied
  // give 9, and IsNewer goes on refusing packets up to 9.
  LeagueState left;
  left.league = state.league;
  left.reportSequence = state.reportSequence;
  left.leftSequence = std::max(state.leftSequence, state.appliedSequence);
  return left;
}

LeagueState JoinedState(const std::optional<LeagueState>& earlier, const std::string& league) {
  LeagueState joined;
  joined.league = league;
  // The numbers carry over just within the same league, as another one counts its packets on its
  // own. Keeping them continues the report numbers and refuses old packets, whether `earlier` was
  // left properly or still has a market applied.
  if (earlier && earlier->league == league) {
    joined.reportSequence = earlier->reportSequence;
    joined.leftSequence = std::max(earlier->leftSequence, earlier->appliedSequence);
  }
  return joined;
}

void GiveBackMarket(data::StockTable& stocks, const data::PlayerTable& players,
                    const LeagueState& state) {
  // Undoes the allotment made by TakeMarket and leaves the prices alone. With 10000 issued in the
  // league and 620 held here, the board gets 10000 issued and 9380 free.
  const auto held = HeldByPlayers(players);
  for (int s = 0; s < data::kStockCount; ++s) {
    // A file without the league's counts: the board keeps what it has.
    const double issued = state.leagueIssued[s] > 0 ? state.leagueIssued[s]
                                                    : data::ValueOf(stocks[s].sharesIssued);
    stocks[s].sharesHeld = data::BareNumberText(held[s]);
    stocks[s].sharesIssued = data::BareNumberText(std::max(issued, held[s]));
  }
}

void SeedFirstCallAfterApply(game::Game& game, game::ExtraFiles& extra) {
  // Read directly and not through StateOrFresh: a missing file means there is nothing to do, and
  // none must be created here.
  LeagueState state;
  try {
    state = ReadLeagueState(kLeagueFile, *game.fileSystem);
  } catch (const data::FileError& error) {
    if (error.problem() == data::FileProblem::kMissing) return;  // the board left the league
    throw;
  }
  if (state.seeded) return;
  game.random.Seed(static_cast<std::uint32_t>(game.clock.SecondsSinceMidnight()));
  // The cleared request is handed to the caller's change through `extra`, so it is stored with
  // that change and not by itself.
  state.seeded = true;
  extra.push_back({kLeagueFile, LeagueStateText(state)});
}

std::string AppliedLinePrefix(const Header& header) {
  return "league: applied the market of league day " + std::to_string(header.leagueDay) +
         " (packet " + std::to_string(header.sequence) + " of " + header.league + ")";
}

ApplyResult ApplyMarketPacket(game::Game& game, const MarketPacket& packet,
                              std::string* log_line, const std::string& signature) {
  ApplyResult result = ApplyResult::kAlreadyApplied;
  Sale sale = Sale::kNone;
  std::int64_t last_day = 0;
  game::ChangeTablesAndFiles(game, game::kLocWriteMarketPacket, [&](game::ExtraFiles& extra) {
    // The outcome is set afresh inside the callback, so a repeated run would not keep the result
    // of an earlier one.
    result = ApplyResult::kAlreadyApplied;
    LeagueState state = StateOrFresh(*game.fileSystem);
    if (!IsNewer(packet.header, state)) {
      // Tells the very packet applied last from any other old one. An empty signature proves
      // nothing, so it stays kAlreadyApplied.
      if (!signature.empty() && signature == state.appliedSignature &&
          packet.header.sequence == state.appliedSequence && packet.header.league == state.league)
        result = ApplyResult::kAppliedBefore;
      return game::Touches::kNothing;
    }
    // Both values are taken now because KeepStanding overwrites the applied day and sequence they
    // rest on.
    sale = SaleOf(packet, state);
    last_day = state.appliedDay;
    // One or the other: after a sale there are no holdings left for a fold or split to act on.
    if (sale != Sale::kNone) {
      SellHoldings(game, packet.stocks);
    } else {
      ApplyEvents(game, packet.events, state.appliedDay, packet.header.leagueDay);
    }
    TakeMarket(game, packet);
    KeepStanding(state, packet);
    // Set even when empty, so that the signature of the packet before does not stay beside the new
    // sequence.
    state.appliedSignature = signature;
    // league.dat goes into the same change as the tables. Stored apart, a break between the two
    // could leave the new market without its sequence, and applying the packet again would double
    // split holdings once more.
    extra.push_back({kLeagueFile, LeagueStateText(state)});
    result = ApplyResult::kApplied;
    return game::Touches::kAllThree;
  });
  // Logged after the change has returned, so a change that throws leaves no line claiming a market
  // was applied.
  if (result != ApplyResult::kApplied) return result;
  const std::string line = AppliedLinePrefix(packet.header) + SaleNote(sale, last_day);
  game.door.Log(line);
  if (log_line) *log_line = line;
  return result;
}

BoardReport MakeBoardReport(game::Game& game, const LeagueSettings& settings,
                            const ReportText& text, const std::string& folder) {
  BoardReport report;
  game::ChangeTablesAndFiles(game, game::kLocWriteBoardReport, [&](game::ExtraFiles& extra) {
    // A fresh state will do, so a board can report before its first market.
    LeagueState state = StateOrFresh(*game.fileSystem);
    // The raised number is stored in the same change as the report that bears it, so the next
    // report gets another number.
    state.reportSequence += 1;
    report = BoardReport{};
    report.header = {PacketKind::kBoardReport, settings.name, settings.board, 0,
                     state.appliedDay, state.reportSequence};
    report.appliedDay = state.appliedDay;
    report.appliedSequence = state.appliedSequence;
    report.madeDate = game.clock.TodayDateText();
    report.madeTime = ClockTime(game.clock.SecondsSinceMidnight());
    for (int r = 1; r <= game.players.playerCount && r <= data::kMaxPlayers; ++r)
      report.players.push_back(ReportOf(game.stocks, game.Row(r)));
    report.sharesHeld = HeldByPlayers(game.players);
    // A price of 21.5 against an applied 20 is reported as a rise of 1.5, and one of 19 as 0.
    // Before the first market there is no applied price to compare with, so the rises keep their
    // default.
    for (int s = 0; s < data::kStockCount; ++s) {
      const data::Stock& stock = game.stocks[s];
      report.sharesIssued[s] = data::ValueOf(stock.sharesIssued);
      // Only failed purchases move a member's prices between packets.
      if (state.appliedSequence > 0)
        report.priceRises[s] =
            std::max(0.0, data::ValueOf(stock.price) - data::ValueOf(state.appliedPrices[s]));
    }
    extra.push_back({kLeagueFile, LeagueStateText(state)});
    // An empty folder means the current one. `text` is called here, at the end, because it needs
    // the finished report.
    extra.push_back({(folder.empty() ? std::string(".") : folder) + "/" +
                         PacketFileName(report.header),
                     text(report)});
    // The tables were just read; the two files in `extra` are what this change writes.
    return game::Touches::kNothing;
  });
  return report;
}

}  // namespace league
