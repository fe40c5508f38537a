// The packets' text: the writer, the bounded reader and the signature.
//
// Body of a board report, in this order:
//   applied: <day>,<sequence>            the last market packet applied (0,0: none)
//   made: <MM-DD-YYYY>,<HH:MM>           when the board made it (version 2; optional)
//   player: <name>,<cash>,<last call>,<15 holdings>,<net worth>   0 to 100 lines
//   held: <15 numbers>
//   issued: <15 numbers>
//   rises: <15 numbers>
// Body of a market packet:
//   stock: <the 13 stock.dat fields>      15 lines
//   dayfile: <a day file line, whole>     19 lines
//   events: <day>,<15 letters>            0 to 400 lines, days rising; a letter
//                                         per stock: F fold, S split, . none
//   allotment: <15 numbers>
//   rank: <board>,<net worth>,<name>      0 to 20 lines, richest first
//   board: <number>,<name>                0 to 255 lines, numbers rising
//   standing: <board>,<why>,<since>       0 to 255 lines, numbers rising (version 2):
//                                         why is none, stale, new or left; since
//                                         the date of a stale board's last report
//
// Texts are kept byte for byte (blanks too); the packet's own numbers must
// be in the one form the writer gives them, so a packet has one text only.
#include "league/packet.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

#include "data/number_text.h"
#include "league/keys.h"

namespace league {
namespace {

// Turns board reports and market packets into signed text and back. Writing checks the struct,
// collects its lines in a Text and then appends a signature over the bytes so far. Reading has two
// stages: ReadPacketHead parses the header lines and notes where the body starts, then ReadSigned
// checks the signature before it parses the body. What was read then passes the same checks the
// writer runs. Refusals travel as PacketError, and a PacketHead must be used with the text it was
// read from.
constexpr std::string_view kMagicStart = "TRADEWYN LEAGUE ";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kSignatureKey = "signature: ";
constexpr char kNoEvent = '.';
constexpr char kFoldLetter = 'F';
constexpr char kSplitLetter = 'S';

[[noreturn]] void Refuse(const std::string& why) { throw PacketError(why); }

std::string Num(std::int64_t n) { return std::to_string(n); }

// The first line: "TRADEWYN LEAGUE " and the format version.
std::string Magic() { return std::string(kMagicStart) + Num(kFormatVersion); }

// ---- Numbers in their one form ----

template <class Real>
std::string RealText(Real value) {
  // With no precision given, to_chars writes the shortest text that reads back to the same value
  // of that type, and 64 bytes hold the longest such text. The type matters: the float 0.1 gives
  // 0.1, but the same value widened to double gives 0.10000000149011612.
  char buffer[64];
  const auto done = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, done.ptr);
}

// The text must be what the writer makes of the value it reads as.
template <class Real>
bool ReadReal(std::string_view text, Real& value) {
  // The end pointer test refuses trailing bytes, and isfinite is needed because from_chars also
  // reads "inf" and "nan". Writing the value again catches other spellings: 1.50 reads as 1.5,
  // which is written 1.5, so the text is refused.
  const auto done = std::from_chars(text.data(), text.data() + text.size(), value);
  return done.ec == std::errc() && done.ptr == text.data() + text.size() && std::isfinite(value) &&
         RealText(value) == text;
}

bool ReadWhole(std::string_view text, std::int64_t& value) {
  // At most nine digits, so the value stays below 1000000000 and fits a 32-bit int; the readers
  // cast board numbers to int before their range is checked. Comparing with Num refuses 007 and
  // -0.
  if (text.empty() || text.size() > 9) return false;
  const auto done = std::from_chars(text.data(), text.data() + text.size(), value);
  return done.ec == std::errc() && done.ptr == text.data() + text.size() && value >= 0 &&
         Num(value) == text;
}

// ---- Checks of values, shared by the writer and the reader ----

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Commas part the fields of a line, so a text may hold one only where it is the last field or the
// whole value. The texts are written without escapes, which is why a control byte such as CR or LF
// has to be refused here.
void CheckText(std::string_view text, std::size_t max, bool comma_allowed, const std::string& what) {
  if (text.size() > max) Refuse(what + " is longer than " + Num(static_cast<std::int64_t>(max)) + " bytes");
  for (const char c : text) {
    if (IsControl(static_cast<unsigned char>(c))) Refuse(what + " holds a control byte");
    if (c == ',' && !comma_allowed) Refuse(what + " holds a comma");
  }
}

// A number or date field of the data files: a short field whose value (a
// text without a number reads as 0) is finite.
void CheckValueText(std::string_view text, const std::string& what) {
  CheckText(text, kMaxValueText, false, what);
  if (!std::isfinite(data::ValueOf(text))) Refuse(what + " is not a finite number");
}

// Both ends are allowed. Equal ends pin the value, as CheckHeader does with 0 and 0 for the host.
void CheckRange(std::int64_t value, std::int64_t low, std::int64_t high, const std::string& what) {
  if (value < low || value > high)
    Refuse(what + " is " + Num(value) + ", not from " + Num(low) + " to " + Num(high));
}

template <class Real>
void CheckFinite(Real value, const std::string& what) {
  if (!std::isfinite(value)) Refuse(what + " is not a finite number");
}

void CheckStockNumbers(const std::array<double, data::kStockCount>& values, const std::string& what) {
  // The index runs from 0, but refusals count stocks from 1, as the events do.
  for (int s = 0; s < data::kStockCount; ++s)
    if (!std::isfinite(values[s]) || values[s] < 0)
      Refuse(what + " of stock " + Num(s + 1) + " is not a finite number of 0 or more");
}

// These words go into the packet's "kind" line and ReadHeaderLines compares against the same two,
// so both places must change together.
const char* KindName(PacketKind kind) {
  return kind == PacketKind::kBoardReport ? "report" : "market";
}
// Wording for refusals only; it does not enter a packet.
const char* KindWords(PacketKind kind) {
  return kind == PacketKind::kBoardReport ? "a board report" : "a market packet";
}

// Turns the reason that LeagueNameRefusal returns as a text into the exception used here.
void CheckLeagueName(std::string_view name) {
  if (const std::string why = LeagueNameRefusal(name); !why.empty()) Refuse(why);
}

// Run on writing and on reading. The host is board 0 and members are 1 to kMaxBoards, so one end
// of a packet is the host and the other a member.
void CheckHeader(const Header& h) {
  CheckLeagueName(h.league);
  const bool report = h.kind == PacketKind::kBoardReport;
  if (report) {
    CheckRange(h.from, 1, kMaxBoards, "the sending board");
    CheckRange(h.to, 0, 0, "the receiving board of a board report (the host)");
  } else {
    CheckRange(h.from, 0, 0, "the sending board of a market packet (the host)");
    CheckRange(h.to, 1, kMaxBoards, "the receiving board");
  }
  CheckRange(h.version, kOldestFormatVersion, kFormatVersion, "the format version");
  // A board reports before its first market too (day 0): the nightly job
  // runs from the day it joins.
  CheckRange(h.leagueDay, report ? 0 : 1, kMaxCount, "the league day");
  CheckRange(h.sequence, 1, kMaxCount, "the sequence number");
}

// The caller must have checked that at + count lies within the text. The two callers compare the
// size first in their && chain, and the chain stops there when it fails. For "07" with limits 1
// and 12 the value is 7 and passes.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int low, int high) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return value >= low && value <= high;
}

// "MM-DD-YYYY", as the game writes its dates.
bool IsDateText(std::string_view text) {
  // The day is held to 1 to 31 whatever the month, so 02-31-2001 counts as a date. The size test
  // has to stay first, as it guards the indexing after it.
  return text.size() == 10 && text[2] == '-' && text[5] == '-' && Digits(text, 0, 2, 1, 12) &&
         Digits(text, 3, 2, 1, 31) && Digits(text, 6, 4, 0, 9999);
}

// "HH:MM".
bool IsTimeText(std::string_view text) {
  return text.size() == 5 && text[2] == ':' && Digits(text, 0, 2, 0, 23) &&
         Digits(text, 3, 2, 0, 59);
}

std::string PlayerWhat(std::size_t i) { return "player " + Num(static_cast<std::int64_t>(i) + 1); }

void CheckReport(const BoardReport& r) {
  CheckHeader(r.header);
  // Both zero means that no market was applied. A zero on one side only, such as day 5 with
  // sequence 0, has no meaning and is refused.
  if ((r.appliedDay == 0) != (r.appliedSequence == 0))
    Refuse("the last market applied has a day or a sequence number but not both");
  CheckRange(r.appliedDay, 0, kMaxCount, "the last market applied's day");
  CheckRange(r.appliedSequence, 0, kMaxCount, "the last market applied's sequence number");
  // One of the two being set is enough to demand both, since an empty text is neither a date nor a
  // time. With both empty the report does not say when it was made, and the writer leaves the line
  // out.
  if (!r.madeDate.empty() || !r.madeTime.empty()) {
    if (r.header.version < 2) Refuse("a version 1 report cannot say when it was made");
    if (!IsDateText(r.madeDate)) Refuse("the date the report was made is not a date MM-DD-YYYY");
    if (!IsTimeText(r.madeTime)) Refuse("the time the report was made is not a time HH:MM");
  }
  if (r.players.size() > static_cast<std::size_t>(data::kMaxPlayers))
    Refuse("more than " + Num(data::kMaxPlayers) + " players");
  for (std::size_t i = 0; i < r.players.size(); ++i) {
    const ReportedPlayer& p = r.players[i];
    const std::string what = PlayerWhat(i);
    // The name is the first field of the player line, so a comma in it would shift the cash and
    // the fields after it.
    CheckText(p.playerName, kMaxPlayerName, false, what + "'s name");
    CheckValueText(p.cash, what + "'s cash");
    // Not tested as a date: only length, commas and control bytes count, so an empty text passes.
    CheckText(p.lastCallDate, kMaxValueText, false, what + "'s last call date");
    for (int s = 0; s < data::kStockCount; ++s)
      CheckValueText(p.holdings[s], what + "'s holding of stock " + Num(s + 1));
    CheckFinite(p.netWorth, what + "'s net worth");
  }
  CheckStockNumbers(r.sharesHeld, "the shares held");
  CheckStockNumbers(r.sharesIssued, "the shares issued");
  CheckStockNumbers(r.priceRises, "the price rise");
}

void CheckEvents(const MarketPacket& m) {
  // The window ends on the packet's own day and does not reach below day 1. If kMaxEventDays is
  // 400, a packet of day 1000 may hold events of days 601 to 1000, and one of day 30 those of days
  // 1 to 30.
  const std::int64_t first_day = std::max<std::int64_t>(1, m.header.leagueDay - kMaxEventDays + 1);
  for (std::size_t i = 0; i < m.events.size(); ++i) {
    const StockEvent& e = m.events[i];
    const std::string what = "event " + Num(static_cast<std::int64_t>(i) + 1);
    CheckRange(e.leagueDay, first_day, m.header.leagueDay, what + "'s day");
    CheckRange(e.stock, 1, data::kStockCount, what + "'s stock");
    if (e.kind != EventKind::kFold && e.kind != EventKind::kSplit) Refuse(what + " is no fold or split");
    if (i > 0) {
      const StockEvent& before = m.events[i - 1];
      // WriteEvents depends on this order. Two events of one stock on one day would overwrite the
      // same letter, and days out of order would give lines that ReadEvents refuses.
      if (e.leagueDay < before.leagueDay ||
          (e.leagueDay == before.leagueDay && e.stock <= before.stock))
        Refuse(what + " is out of order (events go by day, then stock, one a stock a day)");
    }
  }
}

void CheckMarket(const MarketPacket& m) {
  CheckHeader(m.header);
  for (int s = 0; s < data::kStockCount; ++s) {
    const std::string what = "stock " + Num(s + 1);
    const auto fields = m.stocks[s].Fields();
    // The first two fields are plain texts; the loop after them treats the others as numbers.
    // Refusals count fields from 1, so index 2 is called field 3.
    CheckText(*fields[0], kMaxStockText, false, what + "'s name");
    CheckText(*fields[1], kMaxStockText, false, what + "'s code");
    for (int f = 2; f < data::kStockFields; ++f)
      CheckValueText(*fields[f], what + " field " + Num(f + 1));
  }
  int n = 0;
  // Commas are allowed because the reader takes a day file line as one value and does not split
  // it.
  for (const std::string* line : m.day.Lines())
    CheckText(*line, kMaxDayLine, true, "day file line " + Num(++n));
  CheckEvents(m);
  CheckStockNumbers(m.allotment, "the allotment");
  if (m.ranking.size() > static_cast<std::size_t>(kRankingSize))
    Refuse("more than " + Num(kRankingSize) + " investors in the ranking");
  for (std::size_t i = 0; i < m.ranking.size(); ++i) {
    const RankedInvestor& r = m.ranking[i];
    const std::string what = "investor " + Num(static_cast<std::int64_t>(i) + 1) + " of the ranking";
    CheckRange(r.board, 1, kMaxBoards, what + "'s board");
    CheckFinite(r.netWorth, what + "'s net worth");
    // The name may hold commas here, unlike in a report, because it ends the rank line and the
    // reader gives it the rest of that line.
    CheckText(r.playerName, kMaxPlayerName, true, what + "'s name");
    // Equal net worths may follow each other. CheckFinite has to come before this, since a
    // comparison with NaN is false and would let a wrong order through.
    if (i > 0 && r.netWorth > m.ranking[i - 1].netWorth) Refuse(what + " is richer than the one before");
  }
  if (m.boards.size() > static_cast<std::size_t>(kMaxBoards))
    Refuse("more than " + Num(kMaxBoards) + " board names");
  for (std::size_t i = 0; i < m.boards.size(); ++i) {
    const BoardName& b = m.boards[i];
    const std::string what = "board name " + Num(static_cast<std::int64_t>(i) + 1);
    CheckRange(b.board, 1, kMaxBoards, what + "'s board");
    // Numbers must rise strictly, which also rules out the same board twice.
    if (i > 0 && b.board <= m.boards[i - 1].board) Refuse(what + " is out of order (numbers rise)");
    if (!BoardNameRefusal(b.name).empty()) Refuse(what + ": " + BoardNameRefusal(b.name));
  }
  // The reader does not look for standing lines in a version 1 packet, so a packet written with
  // them could not be read back.
  if (!m.standings.empty() && m.header.version < 2)
    Refuse("a version 1 market packet cannot say why boards stand apart");
  if (m.standings.size() > static_cast<std::size_t>(kMaxBoards))
    Refuse("more than " + Num(kMaxBoards) + " boards standing apart");
  for (std::size_t i = 0; i < m.standings.size(); ++i) {
    const BoardStanding& b = m.standings[i];
    const std::string what = "standing " + Num(static_cast<std::int64_t>(i) + 1);
    CheckRange(b.board, 1, kMaxBoards, what + "'s board");
    if (i > 0 && b.board <= m.standings[i - 1].board)
      Refuse(what + " is out of order (numbers rise)");
    // Catches a value outside the four kinds, for which StandingWord would give an empty word.
    if (b.kind != StandingKind::kNoReport && b.kind != StandingKind::kStale &&
        b.kind != StandingKind::kNotInMarket && b.kind != StandingKind::kLeft)
      Refuse(what + " gives no reason");
    const bool dated = !b.since.empty();
    // A stale board may have a valid date or none, and the other kinds must have none. So kStale
    // with an empty date passes, while kLeft with 01-02-2003 is refused.
    if (b.kind == StandingKind::kStale ? dated && !IsDateText(b.since) : dated)
      Refuse(what + "'s date is not a date MM-DD-YYYY of a stale board's last report");
  }
}

// The packet's words for the kinds. The writer puts them out and ReadMarketBody finds the kind by
// comparing with them, so a new kind needs its word here and a place in that reader's list.
const char* StandingWord(StandingKind kind) {
  switch (kind) {
    case StandingKind::kNoReport: return "none";
    case StandingKind::kStale: return "stale";
    case StandingKind::kNotInMarket: return "new";
    case StandingKind::kLeft: return "left";
  }
  // Reached only by a value that is none of the four kinds; CheckMarket refuses those before the
  // writer comes here.
  return "";
}

// ---- Writing ----

class Text {
 public:
  // The value goes in as it is. The checks before writing must have refused control bytes, or a
  // value could start a line of its own.
  void Line(std::string_view key, std::string_view value) {
    out_.append(key).append(": ").append(value).append(kLineEnd);
  }
  template <class Real>
  void Numbers(std::string_view key, const std::array<Real, data::kStockCount>& values) {
    // RealText works on the array's own element type, and the reader must read the same type back
    // for the texts to agree.
    std::string joined;
    for (int s = 0; s < data::kStockCount; ++s) {
      if (s > 0) joined += ',';
      joined += RealText(values[s]);
    }
    Line(key, joined);
  }
  // Hands out the string itself, so that WriteHeader can add the first line, which has no key, and
  // Signed can append to the text and move it out.
  std::string& out() { return out_; }

 private:
  std::string out_;
};

void WriteHeader(Text& t, const Header& h) {
  // The header's own version is written, not the newest one, so a version 1 packet can still be
  // made. The lines below must keep the order in which ReadHeaderLines takes them.
  t.out().append(kMagicStart).append(Num(h.version)).append(kLineEnd);
  t.Line("kind", KindName(h.kind));
  t.Line("league", h.league);
  t.Line("from", Num(h.from));
  t.Line("to", Num(h.to));
  t.Line("day", Num(h.leagueDay));
  t.Line("sequence", Num(h.sequence));
}

void WritePlayer(Text& t, const ReportedPlayer& p) {
  // Three texts, the holdings and then the net worth: the positions ReadPlayer relies on.
  std::string line = p.playerName + ',' + p.cash + ',' + p.lastCallDate;
  for (const std::string& h : p.holdings) line += ',' + h;
  line += ',' + RealText(p.netWorth);
  t.Line("player", line);
}

void WriteEvents(Text& t, const std::vector<StockEvent>& events) {
  // The outer loop has no step of its own: the inner one moves i past the events of one day, and
  // each round makes one line. A fold of stock 2 and a split of stock 4 on day 7 give
  // "7,.F.S...........". Days without events get no line.
  for (std::size_t i = 0; i < events.size();) {
    const std::int64_t day = events[i].leagueDay;
    std::string letters(data::kStockCount, kNoEvent);
    for (; i < events.size() && events[i].leagueDay == day; ++i)
      letters[events[i].stock - 1] = events[i].kind == EventKind::kFold ? kFoldLetter : kSplitLetter;
    t.Line("events", Num(day) + ',' + letters);
  }
}

std::string Signed(Text& t, const SecretKey& key) {
  std::string& out = t.out();
  // Must be taken before the signature line is appended, because SignedPart gives the reader just
  // the bytes before that line, the last CR LF included.
  const Signature signature = SignBytes(out, key);
  out.append(kSignatureKey);
  out.append(HexText(signature));
  out.append(kLineEnd);
  // Measured with the signature line in place, since CheckSize measures the whole text when it is
  // read.
  if (out.size() > kMaxPacketBytes)
    Refuse("the packet would be " + Num(static_cast<std::int64_t>(out.size())) +
           " bytes, more than a packet may be (" + Num(kMaxPacketBytes) + ")");
  // out is a reference to the string inside t, so without the move it would be copied. The Text
  // must not be used afterwards.
  return std::move(out);
}

// ---- Reading ----

// The packet's lines one by one, each checked for its length, its line end
// and control bytes before anything looks into it.
class Lines {
 public:
  // Keeps a view, not a copy. The text must outlive this object and the values it hands out, which
  // point into the same bytes.
  explicit Lines(std::string_view text) : text_(text) {}
  // Going on after `lines` lines that end at `pos`, read and checked before.
  Lines(std::string_view text, std::size_t pos, int lines)
      : text_(text), pos_(pos), checked_end_(pos), number_(lines), shown_(lines) {}

  // The offset just after the last line taken, even if a later line has been peeked at.
  std::size_t pos() const { return pos_; }

  bool AtEnd() const { return pos_ == text_.size(); }
  int number() const { return number_; }

  // Whether the next line is a `key` line (the next line must exist).
  bool NextIs(std::string_view key) {
    // Returning false at the end lets the loops over optional lines stop; a line still required is
    // then reported as missing by the next Take.
    if (AtEnd()) return false;
    const std::string_view line = Peek();
    // The colon keeps "board" from matching a longer word that starts alike. The blank after it is
    // left to Take, so "rank:5" is refused there as malformed instead of being passed over as
    // another line.
    return line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':';
  }

  // The value of the next line, which must be a `key` line.
  std::string_view Take(std::string_view key) {
    const std::string_view line = Peek();
    // The size test comes first, as substr throws for a start beyond the end. An empty value is
    // fine: "day: " gives an empty text, "day: 12" gives 12.
    if (line.size() < key.size() + 2 || line.substr(0, key.size()) != key ||
        line.substr(key.size(), 2) != ": ")
      Fail(std::string("\"") + std::string(key) + ": \" expected" + Found(line));
    // The returned view stays good after this, since moving on changes offsets and not the text.
    Advance();
    return line.substr(key.size() + 2);
  }

  // The next line whole.
  std::string_view TakeLine() {
    const std::string_view line = Peek();
    Advance();
    return line;
  }

  // Exactly `count` fields of the value; the last takes the rest of the
  // line, commas too, when `last_takes_rest`.
  std::vector<std::string_view> Fields(std::string_view value, std::size_t count, bool last_takes_rest = false) {
    std::vector<std::string_view> fields;
    fields.reserve(count);
    // Cuts off at most count - 1 fields and leaves the rest whole. With count 3, "3,12.5,A,B"
    // gives 3, 12.5 and "A,B", which stands when the last field takes the rest and is refused
    // otherwise.
    while (fields.size() + 1 < count) {
      const auto comma = value.find(',');
      if (comma == std::string_view::npos) break;
      fields.push_back(value.substr(0, comma));
      value.remove_prefix(comma + 1);
    }
    fields.push_back(value);
    // The list cannot grow past count. It is shorter when the commas ran out; too many fields show
    // as a comma left in the last one.
    if (fields.size() != count || (!last_takes_rest && value.find(',') != std::string_view::npos))
      Fail("holds " + std::string(fields.size() < count ? "fewer" : "more") + " than the " +
           Num(static_cast<std::int64_t>(count)) + " fields it must have");
    return fields;
  }

  // Takes a value already cut from its line. A refusal still names the right line, because shown_
  // stays on it until another line is peeked at.
  std::int64_t Whole(std::string_view text, const char* what) {
    std::int64_t value = 0;
    if (!ReadWhole(text, value)) Fail(std::string(what) + " is not a whole number from 0 to " + Num(kMaxCount));
    return value;
  }
  template <class Real>
  Real Number(std::string_view text, const std::string& what) {
    // The type decides which form is accepted: 0.123456789 passes as a double, but a float writes
    // it as 0.12345679 and so refuses it.
    Real value = 0;
    if (!ReadReal(text, value)) Fail(what + " is not a finite number in the packet's form");
    return value;
  }

  [[noreturn]] void Fail(const std::string& why) const { Refuse("line " + Num(shown_) + ": " + why); }

 private:
  // The line without its CR LF; checked once.
  std::string_view Peek() {
    if (AtEnd()) Refuse("ends after line " + Num(number_) + " before the packet is complete: cut short");
    // The line was checked by an earlier call and not taken since, so NextIs followed by Take
    // scans it only once.
    if (checked_end_ > pos_) return text_.substr(pos_, checked_end_ - pos_ - kLineEnd.size());
    shown_ = number_ + 1;
    // Bounds the search, so a huge text without a line end costs no more than one longest line.
    // The limit counts the CR LF too.
    const std::string_view window = text_.substr(pos_, kMaxLineBytes);
    const auto newline = window.find('\n');
    if (newline == std::string_view::npos) {
      // With no line end in the window, either the line is too long or the text stops early. The
      // number of bytes left tells which.
      if (text_.size() - pos_ >= kMaxLineBytes)
        Fail("longer than " + Num(kMaxLineBytes) + " bytes with its line end");
      Fail("has no line end: cut short");
    }
    const std::string_view line = window.substr(0, newline);
    // A bare LF is refused, so that a line has one form. A second CR before the line end remains
    // in the body and is caught as a control byte.
    if (line.empty() || line.back() != '\r') Fail("does not end in CR LF");
    const std::string_view body = line.substr(0, line.size() - 1);
    for (const char c : body)
      if (IsControl(static_cast<unsigned char>(c))) Fail("holds a control byte");
    // Points just past the LF. For "kind: market" at offset 0 the LF is at 13, so this becomes 14,
    // and taking off the two bytes of CR LF gives the 12 of the text.
    checked_end_ = pos_ + newline + 1;
    return body;
  }
  void Advance() {
    // Needs a Peek before it. Otherwise checked_end_ still equals pos_, and the line would be
    // counted without being passed.
    pos_ = checked_end_;
    ++number_;
  }
  // The key found instead, when it looks like one.
  static std::string Found(std::string_view line) {
    const auto colon = line.find(':');
    // Only a short lowercase word before a colon is quoted, so a refusal does not repeat arbitrary
    // bytes of a damaged packet.
    if (colon == std::string_view::npos || colon == 0 || colon > 12) return "";
    for (const char c : line.substr(0, colon))
      if (!(c >= 'a' && c <= 'z')) return "";
    return ", not \"" + std::string(line.substr(0, colon + 1)) + "\"";
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  // Past the line that Peek checked last; equal to pos_ when the next line has not been looked at.
  std::size_t checked_end_ = 0;
  int number_ = 0;  // lines taken
  int shown_ = 0;   // the line a refusal names
};

// A version text as a refusal may show it: short, and printable ASCII.
std::string Shown(std::string_view text) {
  // Longer texts are cut here and marked: 20 bytes show as the first 16 and three dots.
  constexpr std::size_t kMaxShown = 16;
  std::string shown;
  for (const char c : text.substr(0, kMaxShown)) shown += c >= 0x20 && c <= 0x7E ? c : '?';
  return '"' + shown + (text.size() > kMaxShown ? "...\"" : "\"");
}

// The versions this game reads, in words: "version 2" or "versions 1 to 2".
std::string VersionsRead() {
  return kOldestFormatVersion == kFormatVersion
             ? "version " + Num(kFormatVersion)
             : "versions " + Num(kOldestFormatVersion) + " to " + Num(kFormatVersion);
}

// The packet's format version from its first line. One this game does not
// read is refused naming both: the host and its boards then know which of
// them to bring up to date.
int FormatVersionOf(std::string_view magic) {
  // The whole line must match, so a version with a leading zero or a trailing blank does not pass
  // for the plain number.
  for (int version = kOldestFormatVersion; version <= kFormatVersion; ++version)
    if (magic == std::string(kMagicStart) + Num(version)) return version;
  if (magic.substr(0, kMagicStart.size()) != kMagicStart)
    Refuse("is not a league packet (its first line is not \"" + Magic() + "\")");
  const std::string_view version = magic.substr(kMagicStart.size());
  std::int64_t found = 0;
  // A well-formed number that gets this far is a version the loop did not accept. If versions 1 to
  // 2 are read, 9 is refused by its number, while 02 is not in the one form and falls to the
  // refusal below.
  if (ReadWhole(version, found))
    Refuse("is of packet format version " + Num(found) + ", and this game reads " +
           VersionsRead() + " only: run one release of Tradewyn on the host and every board");
  Refuse("names no packet format version this game knows (" + Shown(version) + " after \"" +
         std::string(kMagicStart) + "\"; it reads " + VersionsRead() +
         "): damaged, or not a league packet");
}

Header ReadHeaderLines(Lines& in) {
  Header h;
  // The version comes first because it tells whether the rest can be read; the keys after it are
  // fixed in number and order.
  h.version = FormatVersionOf(in.TakeLine());
  const std::string_view kind = in.Take("kind");
  if (kind == "report") {
    h.kind = PacketKind::kBoardReport;
  } else if (kind == "market") {
    h.kind = PacketKind::kMarket;
  } else {
    in.Fail("the kind is neither \"report\" nor \"market\"");
  }
  h.league = std::string(in.Take("league"));
  // The cast cannot lose anything, since Whole allows nine digits at most. Whether the board
  // number makes sense is left to CheckHeader below.
  h.from = static_cast<int>(in.Whole(in.Take("from"), "the sending board"));
  h.to = static_cast<int>(in.Whole(in.Take("to"), "the receiving board"));
  h.leagueDay = in.Whole(in.Take("day"), "the league day");
  h.sequence = in.Whole(in.Take("sequence"), "the sequence number");
  // Runs before a signature has been looked at, as ReadHeader hands out headers without a key. It
  // shows that the fields fit together, not who sent them.
  CheckHeader(h);
  return h;
}

template <class Real>
std::array<Real, data::kStockCount> ReadStockNumbers(Lines& in, std::string_view key) {
  // Splitting and number form are settled here. Negative numbers still get through and are refused
  // by CheckStockNumbers once the body is read.
  const auto fields = in.Fields(in.Take(key), data::kStockCount);
  std::array<Real, data::kStockCount> values{};
  for (int s = 0; s < data::kStockCount; ++s)
    values[s] = in.Number<Real>(fields[s], "the number of stock " + Num(s + 1));
  return values;
}

ReportedPlayer ReadPlayer(Lines& in) {
  // With 15 stocks this is 3 + 15 + 1 = 19, so the net worth is field 18 counted from 0.
  constexpr std::size_t kFields = 3 + data::kStockCount + 1;
  const auto f = in.Fields(in.Take("player"), kFields);
  ReportedPlayer p;
  p.playerName = std::string(f[0]);
  p.cash = std::string(f[1]);
  p.lastCallDate = std::string(f[2]);
  for (int s = 0; s < data::kStockCount; ++s) p.holdings[s] = std::string(f[3 + s]);
  p.netWorth = in.Number<float>(f[kFields - 1], "the net worth");
  return p;
}

void ReadReportBody(Lines& in, BoardReport& r) {
  const auto applied = in.Fields(in.Take("applied"), 2);
  r.appliedDay = in.Whole(applied[0], "the day of the last market applied");
  r.appliedSequence = in.Whole(applied[1], "the sequence number of the last market applied");
  // In a version 1 report a "made" line is left where it is, and the Take that expects "held" then
  // refuses it.
  if (r.header.version >= 2 && in.NextIs("made")) {
    const auto made = in.Fields(in.Take("made"), 2);
    r.madeDate = std::string(made[0]);
    r.madeTime = std::string(made[1]);
    // Has to be checked here and not only in CheckReport: a "made: ," line would leave both texts
    // empty, look like a report without the line, and give one packet two texts.
    if (!IsDateText(r.madeDate) || !IsTimeText(r.madeTime))
      in.Fail("when the report was made is not a date MM-DD-YYYY and a time HH:MM");
  }
  while (in.NextIs("player")) {
    // Tested before the line is read, so the refusal names the first player too many and the list
    // does not pass its limit.
    if (r.players.size() == static_cast<std::size_t>(data::kMaxPlayers))
      in.Fail("more than " + Num(data::kMaxPlayers) + " players");
    r.players.push_back(ReadPlayer(in));
  }
  r.sharesHeld = ReadStockNumbers<double>(in, "held");
  r.sharesIssued = ReadStockNumbers<double>(in, "issued");
  r.priceRises = ReadStockNumbers<double>(in, "rises");
}

void ReadEvents(Lines& in, MarketPacket& m) {
  // Starting from 0 also refuses a line for day 0, because a day must be greater than the one
  // before.
  std::int64_t last_day = 0;
  int lines = 0;
  while (in.NextIs("events")) {
    if (++lines > kMaxEventDays) in.Fail("more than " + Num(kMaxEventDays) + " days of events");
    const auto f = in.Fields(in.Take("events"), 2);
    const std::int64_t day = in.Whole(f[0], "the day of the events");
    if (day <= last_day) in.Fail("the days of the events do not rise");
    last_day = day;
    if (f[1].size() != static_cast<std::size_t>(data::kStockCount))
      in.Fail("the events are not one letter for each of the " + Num(data::kStockCount) + " stocks");
    bool any = false;
    for (int s = 0; s < data::kStockCount; ++s) {
      const char letter = f[1][s];
      if (letter == kNoEvent) continue;
      if (letter != kFoldLetter && letter != kSplitLetter)
        in.Fail("an event letter is not F (fold), S (split) or . (none)");
      // Stocks are counted from 1 in events. Going through rising days and then letters builds the
      // order CheckEvents asks for, and that check later holds the days to the packet's window.
      m.events.push_back({day, s + 1, letter == kFoldLetter ? EventKind::kFold : EventKind::kSplit});
      any = true;
    }
    // The writer makes no line for a day without events, so a line of dots alone would be a second
    // text for the same packet.
    if (!any) in.Fail("a day of events holds no event");
  }
}

void ReadMarketBody(Lines& in, MarketPacket& m) {
  // The number of stock lines comes from the packet's own array: one too few meets the next key
  // and is refused, one too many fails at the first "dayfile".
  for (data::Stock& stock : m.stocks) {
    const auto f = in.Fields(in.Take("stock"), data::kStockFields);
    const auto fields = stock.Fields();
    // Fields gives pointers into the stock, so assigning through them fills the stock itself.
    for (int i = 0; i < data::kStockFields; ++i) *fields[i] = std::string(f[i]);
  }
  for (std::string* line : m.day.Lines()) *line = std::string(in.Take("dayfile"));
  ReadEvents(in, m);
  m.allotment = ReadStockNumbers<double>(in, "allotment");
  while (in.NextIs("rank")) {
    if (m.ranking.size() == static_cast<std::size_t>(kRankingSize))
      in.Fail("more than " + Num(kRankingSize) + " investors in the ranking");
    // The limit of three fields with the rest going to the last lets a name such as "A,B" come
    // back whole.
    const auto f = in.Fields(in.Take("rank"), 3, true);
    RankedInvestor r;
    r.board = static_cast<int>(in.Whole(f[0], "the investor's board"));
    r.netWorth = in.Number<float>(f[1], "the investor's net worth");
    r.playerName = std::string(f[2]);
    m.ranking.push_back(std::move(r));
  }
  while (in.NextIs("board")) {
    if (m.boards.size() == static_cast<std::size_t>(kMaxBoards))
      in.Fail("more than " + Num(kMaxBoards) + " board names");
    const auto f = in.Fields(in.Take("board"), 2, true);
    m.boards.push_back({static_cast<int>(in.Whole(f[0], "the board's number")), std::string(f[1])});
  }
  // In a version 1 packet these lines are not read and ExpectEnd refuses them as extra ones.
  while (m.header.version >= 2 && in.NextIs("standing")) {
    if (m.standings.size() == static_cast<std::size_t>(kMaxBoards))
      in.Fail("more than " + Num(kMaxBoards) + " boards standing apart");
    const auto f = in.Fields(in.Take("standing"), 3);
    BoardStanding b;
    b.board = static_cast<int>(in.Whole(f[0], "the standing's board"));
    // Needed because an unknown word leaves b.kind as it was, and that could pass for a real
    // reason.
    bool known = false;
    for (const StandingKind kind : {StandingKind::kNoReport, StandingKind::kStale,
                                    StandingKind::kNotInMarket, StandingKind::kLeft})
      if (f[1] == StandingWord(kind)) {
        b.kind = kind;
        known = true;
      }
    if (!known) in.Fail("the reason is not none, stale, new or left");
    // May be empty, but its comma must be there: "standing: 4,new," has three fields, "standing:
    // 4,new" has two and is refused.
    b.since = std::string(f[2]);
    m.standings.push_back(std::move(b));
  }
}

void CheckSize(std::string_view text) {
  // Called before a packet is parsed. The body readers need no second test, as CheckedBody wants
  // the text to be as long as the one the head was read from.
  if (text.size() > kMaxPacketBytes)
    Refuse("is " + Num(static_cast<std::int64_t>(text.size())) + " bytes, more than a packet may be (" +
           Num(kMaxPacketBytes) + ")");
}

// The signed bytes (every line before the last) and the signature the
// last line gives.
std::string_view SignedPart(std::string_view text, Signature& signature) {
  // The key's 11 bytes, 128 hex digits and CR LF make 141, so in a text of 1000 bytes the last
  // line starts at 859. A shorter text gives 0, which the tests below refuse.
  constexpr std::size_t kLast = kSignatureKey.size() + 2 * sizeof(Signature) + kLineEnd.size();
  const std::size_t start = text.size() >= kLast ? text.size() - kLast : 0;
  const std::string_view last = text.substr(start);
  // The byte before must end a line, so the signature cannot be the tail of a longer line. This
  // also means at least one byte is signed.
  const bool line_start = start > 0 && text[start - 1] == '\n';
  if (last.size() != kLast || !line_start || last.substr(0, kSignatureKey.size()) != kSignatureKey ||
      last.substr(last.size() - kLineEnd.size()) != kLineEnd)
    Refuse("its last line is not its signature: cut short or damaged");
  // One text for one signature: lowercase, as the writer gives it.
  const std::string_view hex = last.substr(kSignatureKey.size(), 2 * sizeof(Signature));
  if (hex.find_first_not_of("0123456789abcdef") != std::string_view::npos ||
      !BytesOfHex(hex, signature))
    Refuse("its signature is not 128 lowercase hex digits");
  return text.substr(0, start);
}

// Kind and signature of a packet whose header `head` read; returns the
// lines after the header, within the signed part. The header's lines are
// whole lines before the signature's, so they are the signed part's too.
Lines CheckedBody(const std::string& text, const PacketHead& head, PacketKind kind,
                  const PublicKey& key) {
  // Compares the lengths only, which catches a mix-up of texts that differ in size; the caller
  // still has to pass the head that belongs to this text.
  if (head.textSize != text.size()) Refuse("was read as another text: its header does not fit");
  // Tested before the signature, so that a packet of the other kind is named as such and not
  // reported as damaged or forged.
  if (head.header.kind != kind)
    Refuse(std::string("is ") + KindWords(head.header.kind) + ", not " + KindWords(kind));
  Signature signature{};
  const std::string_view signed_part = SignedPart(text, signature);
  // The body is not parsed until this holds; up to here only the header and the signature line
  // have been looked at.
  if (!SignatureHolds(signed_part, signature, key))
    Refuse("its signature does not match the sender's key: damaged or forged");
  // The signed part starts at the same byte as the text, so the head's offset fits both. The
  // signature line lies outside it, and the end of this view is the end of the body.
  return Lines(signed_part, head.bodyStart, head.bodyLine);
}

void ExpectEnd(const Lines& in) {
  // Lines with a key the body reader does not know, or out of their order, can end up here, since
  // its last loop simply stops at them.
  if (!in.AtEnd()) Refuse("line " + Num(in.number() + 1) + ": more lines than the packet holds");
}

// A signed packet of `kind`, whole: header and signature, the body that
// `body` reads, nothing after it, and `check` of what was read.
template <class Packet>
Packet ReadSigned(const std::string& text, const PacketHead& head, PacketKind kind,
                  const PublicKey& key, void (*body)(Lines&, Packet&),
                  void (*check)(const Packet&)) {
  Packet packet;
  Lines in = CheckedBody(text, head, kind, key);
  // Must come before body, because both body readers look at the version in the packet's header.
  packet.header = head.header;
  body(in, packet);
  ExpectEnd(in);
  // Comes last, as it compares parts that are read apart, such as the event days with the packet's
  // day.
  check(packet);
  return packet;
}

}  // namespace

std::string BoardReportText(const BoardReport& report, const SecretKey& key) {
  // CheckHeader judges a header by the kind it gives, so a sound market header would pass
  // CheckReport. This test keeps it out of a report.
  if (report.header.kind != PacketKind::kBoardReport) Refuse("a board report's header is of a market packet");
  CheckReport(report);
  Text t;
  WriteHeader(t, report.header);
  t.Line("applied", Num(report.appliedDay) + ',' + Num(report.appliedSequence));
  // Testing the date alone is enough: CheckReport has made sure that date and time are both given
  // or both empty.
  if (!report.madeDate.empty()) t.Line("made", report.madeDate + ',' + report.madeTime);
  for (const ReportedPlayer& p : report.players) WritePlayer(t, p);
  t.Numbers("held", report.sharesHeld);
  t.Numbers("issued", report.sharesIssued);
  t.Numbers("rises", report.priceRises);
  return Signed(t, key);
}

std::string MarketPacketText(const MarketPacket& packet, const SecretKey& key) {
  if (packet.header.kind != PacketKind::kMarket) Refuse("a market packet's header is of a board report");
  // Comes before the text is built. The writing below relies on it for fields without commas,
  // events in order and known kinds.
  CheckMarket(packet);
  Text t;
  WriteHeader(t, packet.header);
  for (const data::Stock& stock : packet.stocks) {
    const auto fields = stock.Fields();
    // The first field stands before the loop so that commas go between fields and not in front of
    // them.
    std::string line = *fields[0];
    for (int f = 1; f < data::kStockFields; ++f) line += ',' + *fields[f];
    t.Line("stock", line);
  }
  for (const std::string* line : packet.day.Lines()) t.Line("dayfile", *line);
  WriteEvents(t, packet.events);
  t.Numbers("allotment", packet.allotment);
  for (const RankedInvestor& r : packet.ranking)
    t.Line("rank", Num(r.board) + ',' + RealText(r.netWorth) + ',' + r.playerName);
  for (const BoardName& b : packet.boards) t.Line("board", Num(b.board) + ',' + b.name);
  // No version test is needed, since CheckMarket refuses standings in a version 1 packet.
  for (const BoardStanding& b : packet.standings)
    t.Line("standing", Num(b.board) + ',' + StandingWord(b.kind) + ',' + b.since);
  return Signed(t, key);
}

PacketHead ReadPacketHead(const std::string& text) {
  CheckSize(text);
  // Covers the whole text, signature line included, since the signed part is not cut out until a
  // key is at hand.
  Lines in(text);
  PacketHead head;
  head.header = ReadHeaderLines(in);
  head.bodyStart = in.pos();
  head.bodyLine = in.number();
  head.textSize = text.size();
  return head;
}

// No signature is checked here, so the values are what the text claims. The body readers below
// check it with a key.
Header ReadHeader(const std::string& text) { return ReadPacketHead(text).header; }

BoardReport ReadBoardReport(const std::string& text, const PublicKey& key) {
  // Parses the header and passes it on. A caller that already has the head can use the other
  // overload and save that step.
  return ReadBoardReport(text, ReadPacketHead(text), key);
}

BoardReport ReadBoardReport(const std::string& text, const PacketHead& head,
                            const PublicKey& key) {
  return ReadSigned(text, head, PacketKind::kBoardReport, key, ReadReportBody, CheckReport);
}

MarketPacket ReadMarketPacket(const std::string& text, const PublicKey& key) {
  return ReadMarketPacket(text, ReadPacketHead(text), key);
}

MarketPacket ReadMarketPacket(const std::string& text, const PacketHead& head,
                              const PublicKey& key) {
  return ReadSigned(text, head, PacketKind::kMarket, key, ReadMarketBody, CheckMarket);
}

// Returns an empty text when the packet is for this receiver. The kind is compared first, because
// the later sentences are worded for the host or a member by the kind expected.
std::string ReceiverRefusal(const Header& header, PacketKind kind, const std::string& league,
                            int board) {
  const bool to_host = kind == PacketKind::kBoardReport;
  if (header.kind != kind)
    return to_host ? "a market packet, where board reports come to the host"
                   : "a board report, where market packets come to a member";
  if (header.league != league)
    return "a packet of the league \"" + header.league + "\", not of \"" + league + "\"";
  // A report's receiver is 0 after CheckHeader, so the host has to pass 0 as its board.
  if (header.to != board)
    return "addressed to board " + Num(header.to) +
           (to_host ? ", not the host" : ", not this board (" + Num(board) + ")");
  // CheckHeader already holds market headers to this, so it matters for a header that was not read
  // or checked here.
  if (!to_host && header.from != 0) return "from board " + Num(header.from) + ", not the host";
  return {};
}

// Gives the hex digits of the last line without checking them against a key. A text whose last
// line is not a well-formed signature gives an empty result instead of an exception.
std::string SignatureText(const std::string& text) {
  Signature signature{};
  try {
    const std::size_t signed_size = SignedPart(text, signature).size();
    // The digits follow the signed part and the key's 11 bytes: with 859 signed bytes they start
    // at 870.
    return text.substr(signed_size + kSignatureKey.size(), 2 * sizeof(Signature));
  } catch (const PacketError&) {
    return {};
  }
}

}  // namespace league
