/*
 * Checks the league's signed text packets by building a board report or a market packet, writing
 * it with a secret key, reading it back and comparing the two. Refusals are tried on the writer
 * with a bad struct and on the reader with a bad text. A forged text is mostly an edited good one
 * signed again, so that the reader gets past the signature and stops at the field under test. The
 * signature tests leave out that last step. One key pair serves the whole run, and a refusal
 * counts when a PacketError of one line holds the wanted phrase.
 */
#include "league/packet.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#include "league/keys.h"

namespace league {
namespace {

// The pair is made at the first call and kept for the whole run. Write, Resigned and Read must
// share it: a new pair for each call would make a read fail on the signature before it reached the
// check under test.
const KeyPair& Keys() {
  static const KeyPair keys = MakeKeyPair();
  return keys;
}

// Players are numbered from 1, as the refusals number them. The net worth of player 1 is 5123.5 +
// 1 = 5124.5, and a later test looks for that text. The cash and a held 150 start with a blank,
// which has to survive the trip.
ReportedPlayer Player(int i) {
  ReportedPlayer p;
  p.playerName = "Player " + std::to_string(i);
  p.cash = " 5000.25";
  p.lastCallDate = "03-14-2026";
  for (int s = 0; s < data::kStockCount; ++s) p.holdings[s] = s % 4 == 0 ? " 150" : "0";
  p.netWorth = 5123.5f + static_cast<float>(i);
  return p;
}

BoardReport Report(int players = 3) {
  BoardReport r;
  r.header = {PacketKind::kBoardReport, "Harbour League", 3, 0, 12, 40};
  r.appliedDay = 11;
  r.appliedSequence = 39;
  for (int i = 1; i <= players; ++i) r.players.push_back(Player(i));
  for (int s = 0; s < data::kStockCount; ++s) {
    // Gives 0, 100, 200 and so on, written without a decimal point. Later tests find and edit
    // "held: 0,100," in the text.
    r.sharesHeld[s] = 100.0 * s;
    r.sharesIssued[s] = 1000.0 * (s + 1);
  }
  r.priceRises[0] = 0.1 + 0.2;  // needs all seventeen digits to come back
  r.priceRises[4] = 0.1;
  return r;
}

MarketPacket Market() {
  MarketPacket m;
  m.header = {PacketKind::kMarket, "Harbour League", 0, 3, 12, 41};
  for (int s = 0; s < data::kStockCount; ++s) {
    data::Stock& st = m.stocks[s];
    st = {"Blackfen Copper Mines", "BCM", "30000", "0", "34.8", "27.15", ".85", ".2125",
          "32.25", "31.4", "30.85", "32.1", "31.5"};
    // Replaces the shared code so that stocks differ, from C10 for the first to C24 for the
    // fifteenth. Stocks that changed places would then show up in the comparison.
    st.stockCode = "C" + std::to_string(s + 10);
  }
  m.day.lastMarketDate = "03-14-2026";
  m.day.topStory = "Northvale Railways folds.  All is lost.  Re-issued at $50.00.";
  m.day.indexToday = " 41.55";
  m.day.index1DayAgo = " 41.46";
  m.day.index2DaysAgo = " 40.75666";
  m.day.index3DaysAgo = " 40.64667";
  m.day.index4DaysAgo = " 40.67";
  m.day.watchStock = " 0";
  m.day.startingCash = "5000";
  // Commas are kept in day file lines, ranking names and board names, so this packet has one in
  // each. The name of a reported player is stricter and may not hold one.
  m.day.newsArchive[9] = "03-14-2026---Gold, silver and copper rise together.";
  // Events have to rise by day and then by stock. The two of day 11 share one line of the text,
  // "events: 11,..S...........F", with a letter or a dot for each of the fifteen stocks.
  m.events = {{9, 2, EventKind::kFold}, {11, 3, EventKind::kSplit}, {11, 15, EventKind::kFold}};
  for (int s = 0; s < data::kStockCount; ++s) m.allotment[s] = 2000.0 + s;
  // The second and third investors are level at 6000, since the order only forbids a richer one
  // after a poorer one. Board 3 is there twice, as a board may have several investors in the
  // ranking.
  m.ranking = {{"Jane Doe", 3, 81234.5f}, {"Bob, the Builder", 7, 6000}, {"Ann", 3, 6000}};
  m.boards = {{3, "Harbour Lights BBS"}, {7, "The Quay, Dockside"}};
  return m;
}

// The overloads let the templates below write either packet by its type alone.
std::string Write(const BoardReport& r) { return BoardReportText(r, Keys().secretKey); }
std::string Write(const MarketPacket& m) { return MarketPacketText(m, Keys().secretKey); }
// P appears only in the return type, so it cannot be deduced and each call has to name it, as in
// Read<BoardReport>(text). The two specializations choose the reader.
template <class P>
P Read(const std::string& text);
template <>
BoardReport Read(const std::string& text) { return ReadBoardReport(text, Keys().publicKey); }
template <>
MarketPacket Read(const std::string& text) { return ReadMarketPacket(text, Keys().publicKey); }

// The text with its signature line made again over what is before it.
std::string Resigned(std::string text) {
  // Cuts from the last "signature: ", so one earlier in the text would stay part of what is
  // signed. The text must hold one: rfind would otherwise give npos and erase would throw
  // std::out_of_range. The signed bytes run up to and include the line end before the signature
  // line.
  text.erase(text.rfind("signature: "));
  const Signature signature = SignBytes(text, Keys().secretKey);
  return text + "signature: " + HexText(signature) + "\r\n";
}

// The first `from` of the text made `to`, and signed again.
std::string Edited(const std::string& text, const std::string& from, const std::string& to) {
  std::string edited = text;
  const auto at = edited.find(from);
  // A missing `from` fails the test but does not stop it. The text then goes on unedited and
  // signed again, so a Refused around it will most likely say "accepted" as well; the "no ..."
  // message is the one to look at first.
  EXPECT_NE(at, std::string::npos) << "no " << from;
  if (at != std::string::npos) edited.replace(at, from.size(), to);
  return Resigned(edited);
}

// The last `key` line of the text twice, and signed again.
std::string LastLineTwice(const std::string& text, const std::string& key) {
  // Searching with the line end in front finds the key only at the start of a line, and the 2
  // steps over that CR LF. The key must therefore stand on some line after the first. The copy
  // goes in straight after the original, so no other line is moved out of its place in the order.
  const auto start = text.rfind("\r\n" + key + ": ") + 2;
  const auto end = text.find("\r\n", start) + 2;
  std::string doubled = text;
  doubled.insert(end, text.substr(start, end - start));
  return Resigned(doubled);
}

// Whether `act` is refused with one line holding `phrase`.
testing::AssertionResult Refused(const std::function<void()>& act, const std::string& phrase) {
  // Only PacketError is caught. Any other exception leaves this function and fails the test, so a
  // reader that lets, say, std::out_of_range escape does not pass for one that refuses.
  try {
    act();
  } catch (const PacketError& error) {
    const std::string why = error.what();
    // The one-line rule is checked before the phrase, so a refusal that holds the phrase but also
    // a line break still fails.
    if (why.find('\n') != std::string::npos || why.find('\r') != std::string::npos)
      return testing::AssertionFailure() << "refusal is not one line: " << why;
    // An empty phrase is found in any text, so passing "" asks for some refusal without caring
    // which.
    if (why.find(phrase) == std::string::npos)
      return testing::AssertionFailure() << "refused, but with: " << why;
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "accepted";
}

// Checks the trip in both directions: the struct must come back equal, and writing what was read
// must give the same bytes. The second would catch a value that compares equal but has more than
// one written form. ReadHeader is checked against the same text because it works on its own and
// takes no key.
template <class P>
void ExpectReadsBackEqual(const P& packet) {
  const std::string text = Write(packet);
  EXPECT_EQ(Read<P>(text), packet);
  EXPECT_EQ(ReadHeader(text), packet.header);
  EXPECT_EQ(Write(Read<P>(text)), text);
  EXPECT_LE(text.size(), kMaxPacketBytes);
}

// Every field at its longest and every count at its bound.
BoardReport FullReport() {
  // Starts from a report without players so that the loop can fill the list to its bound with the
  // longest entries.
  BoardReport r = Report(0);
  r.header.from = kMaxBoards;
  r.header.leagueDay = r.header.sequence = r.appliedDay = r.appliedSequence = kMaxCount;
  for (int i = 0; i < data::kMaxPlayers; ++i) {
    ReportedPlayer p;
    p.playerName = std::string(kMaxPlayerName, '\xdb');
    // These are 24 bytes with the closing blank, the longest a value may be. The number itself
    // must stay finite as a double, so the exponent is 300 and not 400, which would be refused.
    p.cash = "-1.234567890123456E+300 ";
    p.lastCallDate = std::string(kMaxValueText, '9');
    p.holdings.fill(p.cash);
    p.netWorth = -1.17549435e-38f;
    r.players.push_back(p);
  }
  r.madeDate = "12-31-9999";
  r.madeTime = "23:59";
  // Numbers that need seventeen digits and a three-digit exponent take about the most room a
  // double of 0 or more can. The sign adds nothing here because negative share counts are refused.
  r.sharesHeld.fill(2.2250738585072014e-308);
  r.sharesIssued.fill(1.7976931348623157e+308);
  r.priceRises.fill(0.30000000000000004);
  return r;
}

MarketPacket FullMarket() {
  MarketPacket m = Market();
  m.header.to = kMaxBoards;
  m.header.leagueDay = m.header.sequence = kMaxCount;
  for (data::Stock& st : m.stocks) {
    // Fields() gives pointers into the stock, so the writes below change `st` itself. The first
    // two are the name and the code, which have a longer bound than the value fields after them.
    const auto fields = st.Fields();
    *fields[0] = *fields[1] = std::string(kMaxStockText, 'W');
    for (int f = 2; f < data::kStockFields; ++f) *fields[f] = "-1.234567890123456E+300 ";
  }
  for (std::string* line : m.day.Lines()) *line = std::string(kMaxDayLine, ',');
  m.events.clear();
  // Fills the widest span of days allowed, the last one being the league day itself, with an event
  // for each stock. The count is inclusive at both ends, hence the + 1. The outer loop goes by day
  // and the inner by stock because the writer refuses another order.
  for (std::int64_t d = kMaxCount - kMaxEventDays + 1; d <= kMaxCount; ++d)
    for (int s = 1; s <= data::kStockCount; ++s) m.events.push_back({d, s, EventKind::kSplit});
  m.allotment.fill(2.2250738585072014e-308);
  m.ranking.clear();
  // Equal net worths keep the ranking in a valid order at any length. The names are made of commas
  // to show that these do not split the line.
  for (int i = 0; i < kRankingSize; ++i)
    m.ranking.push_back({std::string(kMaxPlayerName, ','), kMaxBoards, -1.17549435e-38f});
  m.boards.clear();
  for (int b = 1; b <= kMaxBoards; ++b) m.boards.push_back({b, std::string(kMaxBoardName, '\xff')});
  // Only a stale standing may carry a date, so it makes the longest line. Market() leaves the
  // standings empty, which is why nothing is cleared first.
  for (int b = 1; b <= kMaxBoards; ++b) m.standings.push_back({b, StandingKind::kStale, "12-31-9999"});
  return m;
}

TEST(LeaguePacket, WhatIsWrittenReadsBackEqualToTheByte) {
  ExpectReadsBackEqual(Report());
  ExpectReadsBackEqual(Report(0));
  ExpectReadsBackEqual(Market());
  // Lists with no entries and a day file set back to its defaults must come back as they are too,
  // and not be taken for a packet with lines missing.
  MarketPacket bare = Market();
  bare.events.clear();
  bare.ranking.clear();
  bare.boards.clear();
  bare.day = {};
  ExpectReadsBackEqual(bare);
  // CP437 letters, blanks at either end of a field and a field of blanks
  // only are kept as they are.
  BoardReport kept = Report(1);
  kept.players[0].playerName = "Ren\x82 M\xfcller ";
  // Two blanks hold no number, yet the cash is taken. Value fields travel as text, and what they
  // hold is kept rather than tidied.
  kept.players[0].cash = "  ";
  kept.players[0].holdings[14] = " 20 ";
  ExpectReadsBackEqual(kept);
}

// When a report was made and why boards stand apart travel in version 2;
// a version 1 packet, which holds neither, still reads and is written back
// to its very bytes.
TEST(LeaguePacket, VersionTwoSaysWhenAReportWasMadeAndWhyBoardsStandApart) {
  BoardReport made = Report();
  made.madeDate = "01-06-2027";
  made.madeTime = "00:05";
  ExpectReadsBackEqual(made);
  // Fixes the place of the made line, between the applied line and the first player. The reader
  // expects lines in this order.
  EXPECT_NE(Write(made).find("\r\napplied: 11,39\r\nmade: 01-06-2027,00:05\r\nplayer: "),
            std::string::npos);
  MarketPacket market = Market();
  // Covers each reason, and stale both with and without a date. Boards 2, 9 and 12 have no entry
  // among the packet's board names, so a standing does not need one.
  market.standings = {{2, StandingKind::kNoReport, ""},
                      {3, StandingKind::kStale, "01-04-2027"},
                      {7, StandingKind::kStale, ""},
                      {9, StandingKind::kNotInMarket, ""},
                      {12, StandingKind::kLeft, ""}};
  ExpectReadsBackEqual(market);
  // The comma before an empty date stays, because a standing line has three fields whatever its
  // reason.
  EXPECT_NE(Write(market).find("standing: 2,none,\r\nstanding: 3,stale,01-04-2027\r\n"
                               "standing: 7,stale,\r\nstanding: 9,new,\r\nstanding: 12,left,\r\n"
                               "signature: "),
            std::string::npos);

  // Without a made date or a standing the two versions differ in no other way that these packets
  // show, so the same structs serve for version 1. The report without players checks that an empty
  // list is no special case there.
  for (const BoardReport& report : {Report(), Report(0)}) {
    BoardReport old = report;
    old.header.version = 1;
    const std::string text = Write(old);
    // The 19 bytes are the 17 of "TRADEWYN LEAGUE 1" and the two of its line end.
    EXPECT_EQ(text.substr(0, 19), "TRADEWYN LEAGUE 1\r\n");
    EXPECT_EQ(Read<BoardReport>(text), old);
    EXPECT_EQ(Write(Read<BoardReport>(text)), text);
  }
  MarketPacket old = Market();
  old.header.version = 1;
  EXPECT_EQ(Read<MarketPacket>(Write(old)), old);
  EXPECT_EQ(ReadHeader(Write(old)).version, 1);

  // Version 1 has no room for them: refused by the writer and the reader.
  made.header.version = 1;
  EXPECT_TRUE(Refused([&] { Write(made); }, "a version 1 report cannot say when it was made"));
  market.header.version = 1;
  EXPECT_TRUE(Refused([&] { Write(market); }, "a version 1 market packet cannot say why"));
  old.header.version = 2;
  const std::string v2 = Write(old);
  // Changing the digit in the first line is enough to turn this version 2 text into a version 1
  // packet, since it has no standing line.
  const std::string one_line = Edited(v2, "TRADEWYN LEAGUE 2", "TRADEWYN LEAGUE 1");
  EXPECT_EQ(Read<MarketPacket>(one_line).header.version, 1);
  std::string with_standing = v2;
  // The new line goes just before the signature, where standings belong. Version 2 reads it as a
  // standing; under version 1 the same bytes are a line too many, which is what the two checks
  // after this show.
  with_standing.insert(with_standing.rfind("signature: "), "standing: 3,new,\r\n");
  EXPECT_EQ(Read<MarketPacket>(Resigned(with_standing)).standings.size(), 1u);
  EXPECT_TRUE(Refused(
      [&] { Read<MarketPacket>(Edited(Resigned(with_standing), "LEAGUE 2", "LEAGUE 1")); },
      "more lines than the packet holds"));
}

// Accepted edges come first, then the same report with one part spoiled at a time, in the writer
// and in the reader.
TEST(LeaguePacket, WhenMadeAndWhyApartAreCheckedAtTheirEdges) {
  BoardReport made = Report();
  made.madeTime = "00:00";
  // Month and day are checked each by its own range and not against the length of the month, so
  // 02-31-2027 is taken. Year 0000 is taken as well.
  for (const char* date : {"01-01-0000", "12-31-9999", "02-31-2027"}) {
    made.madeDate = date;
    ExpectReadsBackEqual(made);
  }
  made.madeDate = "01-06-2027";
  // 23:59 has to come last: `made` keeps it after the loop, and the forged texts below are made by
  // replacing "made: 01-06-2027,23:59".
  for (const char* time : {"00:00", "23:59"}) {
    made.madeTime = time;
    ExpectReadsBackEqual(made);
  }
  const std::string text = Write(made);
  // One part is wrong in each pair: a number one past its range, a missing leading zero, another
  // separator, or one half left empty. Both halves empty is not in the list because that is a
  // report without a made line.
  const struct {
    const char* date;
    const char* time;
  } bad[] = {{"00-06-2027", "23:59"}, {"13-06-2027", "23:59"}, {"01-00-2027", "23:59"},
             {"01-32-2027", "23:59"}, {"1-06-2027", "23:59"},  {"01/06/2027", "23:59"},
             {"01-06-2027", "24:00"}, {"01-06-2027", "23:60"}, {"01-06-2027", "9:30"},
             {"", "23:59"},           {"01-06-2027", ""}};
  for (const auto& b : bad) {
    BoardReport wrong = made;
    wrong.madeDate = b.date;
    wrong.madeTime = b.time;
    // The phrase stops at "not a" so that it fits the refusal of a bad date and that of a bad
    // time.
    EXPECT_TRUE(Refused([&] { Write(wrong); }, "made is not a")) << b.date << " " << b.time;
    const std::string forged =
        Edited(text, "made: 01-06-2027,23:59", std::string("made: ") + b.date + "," + b.time);
    EXPECT_TRUE(Refused([&] { Read<BoardReport>(forged); }, "line 9: when the report was made"))
        << b.date << " " << b.time;
  }

  MarketPacket market = Market();
  // Boards 1 and 255 are the ends of the range, so one step outward from either gives the forged 0
  // and 256.
  market.standings = {{1, StandingKind::kStale, "01-04-2027"}, {kMaxBoards, StandingKind::kLeft, ""}};
  const std::string good = Write(market);
  ExpectReadsBackEqual(market);
  const std::pair<const char*, const char*> forged[] = {
      {"standing: 1,stale,01-04-2027", "standing: 1,stale,01-04-27"},
      {"standing: 1,stale,01-04-2027", "standing: 1,new,01-04-2027"},
      {"standing: 1,stale,01-04-2027", "standing: 1,gone,"},
      {"standing: 1,stale,01-04-2027", "standing: 0,stale,"},
      {"standing: 1,stale,01-04-2027", "standing: 255,stale,"},
      {"standing: 255,left,", "standing: 256,left,"},
      {"standing: 255,left,", "standing: 255,left"},
  };
  // Goes with `forged` entry by entry, so the two lists must be changed together. In the fifth,
  // board 1 becomes 255 and is valid by itself; the refusal names standing 2, whose 255 no longer
  // rises.
  const char* why[] = {"standing 1's date is not a date", "standing 1's date is not a date",
                       "the reason is not none, stale, new or left", "standing 1's board is 0",
                       "standing 2 is out of order", "standing 2's board is 256",
                       "holds fewer than the 3 fields"};
  for (std::size_t i = 0; i < std::size(forged); ++i)
    EXPECT_TRUE(Refused([&] { Read<MarketPacket>(Edited(good, forged[i].first, forged[i].second)); },
                        why[i]))
        << forged[i].second;
  // FullMarket() already has 255 standings, so doubling the last makes 256. The copy breaks the
  // rising order too; the phrase shows that the count is refused first.
  EXPECT_TRUE(Refused([&] { Read<MarketPacket>(LastLineTwice(Write(FullMarket()), "standing")); },
                      "more than 255 boards standing apart"));
}

// The bounds of the single fields and lists have to fit together under kMaxPacketBytes. Raising
// one of them makes these packets longer, and the size check in ExpectReadsBackEqual tells whether
// there is still room.
TEST(LeaguePacket, APacketAtEveryBoundAtOnceStillFits) {
  ExpectReadsBackEqual(FullReport());
  ExpectReadsBackEqual(FullMarket());
}

// What a league of a hundred players a board and a year of events sends.
TEST(LeaguePacket, SizesOfAFullBoardAndAFullLeague) {
  BoardReport report = Report(0);
  for (int i = 1; i <= data::kMaxPlayers; ++i) {
    ReportedPlayer p = Player(i);
    p.playerName = "Investor Number " + std::to_string(i);
    p.cash = " 123456.7";
    // Each holding is a blank and four digits: 1001 for the first player's first stock, 1000 + 37
    // * 14 + 100 = 1618 for the hundredth player's last.
    for (int s = 0; s < data::kStockCount; ++s) p.holdings[s] = " " + std::to_string(1000 + 37 * s + i);
    // Steps of an eighth are exact in a float of this size, so player 1 has 1234567.125 and the
    // written numbers are of a realistic length.
    p.netWorth = 1234567.f + static_cast<float>(i) / 8;
    report.players.push_back(p);
  }
  MarketPacket market = Market();
  market.header.leagueDay = 1000;
  market.events.clear();
  // With the league day at 1000, day 601 is the oldest of the 400 days a packet may carry. Day 601
  // gives 601 % 15 + 1 = stock 2 and, being odd, a fold.
  for (std::int64_t d = 601; d <= 1000; ++d)
    market.events.push_back({d, static_cast<int>(d % 15) + 1, d % 2 ? EventKind::kFold : EventKind::kSplit});
  market.ranking.clear();
  market.boards.clear();
  for (int i = 0; i < kRankingSize; ++i) {
    // Each investor has about a thousand less than the one before, which keeps the ranking richest
    // first. The boards rise from 1 in the same loop.
    market.ranking.push_back({"Investor Number " + std::to_string(i), i + 1, 9e6f - static_cast<float>(i) * 1000.5f});
    market.boards.push_back({i + 1, "Board Number " + std::to_string(i + 1) + " BBS"});
  }
  MarketPacket every_day_every_stock = market;
  every_day_every_stock.events.clear();
  for (std::int64_t d = 601; d <= 1000; ++d)
    for (int s = 1; s <= data::kStockCount; ++s) every_day_every_stock.events.push_back({d, s, EventKind::kFold});
  const std::size_t sizes[] = {Write(report).size(), Write(market).size(),
                               Write(every_day_every_stock).size(), Write(FullReport()).size(),
                               Write(FullMarket()).size()};
  // The sizes are printed for whoever reads the test's output; the only check on them is the loop
  // below.
  std::printf("board report, 100 players: %zu bytes\n"
              "market packet, ranking of 20, an event a day for 400 days: %zu bytes\n"
              "market packet, ranking of 20, every stock every day for 400 days: %zu bytes\n"
              "board report at every bound: %zu bytes\nmarket packet at every bound: %zu bytes\n",
              sizes[0], sizes[1], sizes[2], sizes[3], sizes[4]);
  // Stricter than the check in ExpectReadsBackEqual: here a packet of exactly the limit fails too.
  for (const std::size_t size : sizes) EXPECT_LT(size, kMaxPacketBytes);
}

// A text field at its longest is taken; one byte more is refused by the
// writer, and by the reader when a packet is made to hold it.
template <class P>
void ExpectTextBound(P packet, const std::function<void(P&, const std::string&)>& set, std::size_t max,
                     const std::string& phrase) {
  // Puts the phrase into the message of a failure in this function, which would otherwise not tell
  // which of the many calls it came from.
  SCOPED_TRACE(phrase);
  set(packet, std::string(max, 'Q'));
  const std::string text = Write(packet);
  EXPECT_EQ(Read<P>(text), packet);
  P over = packet;
  set(over, std::string(max + 1, 'Q'));
  EXPECT_TRUE(Refused([&] { Write(over); }, phrase));
  // The run of Q is found by its length, so a packet given here must not hold another run as long
  // before the field under test. The replacement is one byte longer and signed again, which brings
  // the reader to the length check.
  const std::string forged = Edited(text, std::string(max, 'Q'), std::string(max + 1, 'Q'));
  EXPECT_TRUE(Refused([&] { Read<P>(forged); }, phrase));
}

TEST(LeaguePacket, EveryTextIsBoundedAtItsEdge) {
  using R = BoardReport;
  using M = MarketPacket;
  // Refusals count from one and the vectors from zero, so players[1] is "player 2". The same shift
  // holds for stocks, investors and board names below.
  ExpectTextBound<R>(Report(), [](R& r, const std::string& v) { r.players[1].playerName = v; },
                     kMaxPlayerName, "player 2's name is longer than 40 bytes");
  // A cash of 24 letters Q is taken, so a value text that is no number at all passes. Only a
  // number that is not finite is refused, and that is tested elsewhere.
  ExpectTextBound<R>(Report(), [](R& r, const std::string& v) { r.players[2].cash = v; },
                     kMaxValueText, "player 3's cash is longer than 24 bytes");
  ExpectTextBound<R>(Report(), [](R& r, const std::string& v) { r.players[0].lastCallDate = v; },
                     kMaxValueText, "player 1's last call date is longer");
  ExpectTextBound<R>(Report(), [](R& r, const std::string& v) { r.players[0].holdings[14] = v; },
                     kMaxValueText, "holding of stock 15 is longer");
  ExpectTextBound<R>(Report(), [](R& r, const std::string& v) { r.header.league = v; },
                     kMaxLeagueName, "the league's name is longer than 32 bytes");
  ExpectTextBound<M>(Market(), [](M& m, const std::string& v) { m.stocks[0].companyName = v; },
                     kMaxStockText, "stock 1's name is longer than 40 bytes");
  ExpectTextBound<M>(Market(), [](M& m, const std::string& v) { m.stocks[14].stockCode = v; },
                     kMaxStockText, "stock 15's code is longer");
  ExpectTextBound<M>(Market(), [](M& m, const std::string& v) { m.stocks[6].price = v; },
                     kMaxValueText, "stock 7 field 9 is longer than 24 bytes");
  ExpectTextBound<M>(Market(), [](M& m, const std::string& v) { m.day.newsArchive[9] = v; },
                     kMaxDayLine, "day file line 19 is longer than 255 bytes");
  ExpectTextBound<M>(Market(), [](M& m, const std::string& v) { m.ranking[2].playerName = v; },
                     kMaxPlayerName, "investor 3 of the ranking's name is longer");
  ExpectTextBound<M>(Market(), [](M& m, const std::string& v) { m.boards[1].name = v; },
                     kMaxBoardName, "board name 2: the board's name is longer than 30 bytes");
}

// Tries each list at its bound and one over it, in the writer with an entry pushed on and in the
// reader with the last line doubled.
TEST(LeaguePacket, EveryCountIsBoundedAtItsEdge) {
  const std::string players = Write(Report(data::kMaxPlayers));
  EXPECT_EQ(Read<BoardReport>(players).players.size(), 100u);
  EXPECT_TRUE(Refused([] { Write(Report(data::kMaxPlayers + 1)); }, "more than 100 players"));
  EXPECT_TRUE(Refused([&] { Read<BoardReport>(LastLineTwice(players, "player")); }, "more than 100 players"));

  MarketPacket m = Market();
  // Twenty entries that are the same in everything are a valid ranking: equal net worths keep the
  // order, and nothing asks for different names.
  m.ranking.assign(kRankingSize, {"Jane", 3, 100});
  m.boards.clear();
  for (int b = 1; b <= kMaxBoards; ++b) m.boards.push_back({b, "Board"});
  const std::string full = Write(m);
  EXPECT_EQ(Read<MarketPacket>(full), m);
  EXPECT_TRUE(Refused([&] { Read<MarketPacket>(LastLineTwice(full, "rank")); }, "more than 20 investors"));
  EXPECT_TRUE(Refused([&] { Read<MarketPacket>(LastLineTwice(full, "board")); }, "more than 255 board names"));
  MarketPacket over = m;
  over.ranking.push_back({"Jane", 3, 100});
  EXPECT_TRUE(Refused([&] { Write(over); }, "more than 20 investors"));
  over = m;
  // The extra entry repeats board 255, since 256 would be out of range. It is out of order as
  // well, but the count is what gets named.
  over.boards.push_back({kMaxBoards, "Board"});
  EXPECT_TRUE(Refused([&] { Write(over); }, "more than 255 board names"));
}

TEST(LeaguePacket, NumbersOfTheHeaderAreInRangeAtTheirEdges) {
  // Each case changes one number of an otherwise valid header. `market` picks the packet it is
  // tried on, because the two kinds have different rules: a report goes to board 0 and may have
  // day 0, a market packet comes from board 0 and may not.
  struct Case {
    std::function<void(Header&)> set;
    bool market;
    const char* refusal;  // nullptr: taken
  };
  const Case cases[] = {
      {[](Header& h) { h.from = 1; }, false, nullptr},
      {[](Header& h) { h.from = 255; }, false, nullptr},
      {[](Header& h) { h.from = 0; }, false, "the sending board is 0, not from 1 to 255"},
      {[](Header& h) { h.from = 256; }, false, "the sending board is 256"},
      {[](Header& h) { h.to = 1; }, false, "the receiving board of a board report (the host) is 1"},
      {[](Header& h) { h.to = 1; }, true, nullptr},
      {[](Header& h) { h.to = 255; }, true, nullptr},
      {[](Header& h) { h.to = 0; }, true, "the receiving board is 0"},
      {[](Header& h) { h.to = 256; }, true, "the receiving board is 256"},
      {[](Header& h) { h.from = 3; }, true, "the sending board of a market packet (the host) is 3"},
      {[](Header& h) { h.leagueDay = 1; }, false, nullptr},
      {[](Header& h) { h.leagueDay = kMaxCount; }, false, nullptr},
      {[](Header& h) { h.leagueDay = 0; }, false, nullptr},  // a report before any market
      {[](Header& h) { h.leagueDay = 0; }, true, "the league day is 0, not from 1"},
      {[](Header& h) { h.leagueDay = kMaxCount + 1; }, false, "the league day"},
      {[](Header& h) { h.sequence = 1; }, true, nullptr},
      {[](Header& h) { h.sequence = kMaxCount; }, true, nullptr},
      {[](Header& h) { h.sequence = 0; }, true, "the sequence number is 0"},
      {[](Header& h) { h.sequence = kMaxCount + 1; }, true, "the sequence number"},
  };
  for (const Case& c : cases) {
    BoardReport r = Report();
    MarketPacket m = Market();
    // Refers into `r` or `m`, so c.set(h) changes the very packet that `write` puts out later.
    Header& h = c.market ? m.header : r.header;
    // Has to be written before c.set runs: with a refused number there would be no good text left
    // to forge from.
    const std::string before = c.market ? Write(m) : Write(r);
    c.set(h);
    SCOPED_TRACE(PacketFileName(h) + " " + std::to_string(h.from) + ">" + std::to_string(h.to) + " day " +
                 std::to_string(h.leagueDay) + " seq " + std::to_string(h.sequence));
    const auto write = [&] { return c.market ? Write(m) : Write(r); };
    if (c.refusal == nullptr) {
      // A report of league day 1 passes here although it says it applied day 11, so the header's
      // day and the applied day are not held against each other.
      const std::string text = write();
      EXPECT_EQ(ReadHeader(text), h);
      if (c.market) {
        EXPECT_EQ(Read<MarketPacket>(text), m);
      } else {
        EXPECT_EQ(Read<BoardReport>(text), r);
      }
      continue;
    }
    EXPECT_TRUE(Refused(write, c.refusal));
    // The same number put in a packet's text by hand.
    const Header o = c.market ? Market().header : Report().header;
    std::string forged = before;
    // Numbers that did not change are skipped. The line ends on both sides make the whole line
    // match, so "day: 12" cannot be found inside a longer line or number. Each edit goes on from
    // the last `forged`.
    const auto edit = [&](const char* key, std::int64_t was, std::int64_t now) {
      if (was == now) return;
      const std::string line = std::string("\r\n") + key + ": ";
      forged = Edited(forged, line + std::to_string(was) + "\r\n", line + std::to_string(now) + "\r\n");
    };
    edit("from", o.from, h.from);
    edit("to", o.to, h.to);
    edit("day", o.leagueDay, h.leagueDay);
    edit("sequence", o.sequence, h.sequence);
    // Guards the case itself. If no number had changed, the text would be the good one, and the
    // check after this would fail for the wrong reason.
    EXPECT_NE(forged, before);
    EXPECT_TRUE(Refused([&] { ReadHeader(forged); }, c.refusal));
  }
}

TEST(LeaguePacket, EventsAndTheAppliedMarketAreInRangeAtTheirEdges) {
  MarketPacket m = Market();
  m.header.leagueDay = 500;
  // Both ends of the span count: 500 - 400 + 1 = 101 is the oldest day allowed, and the league day
  // itself is the newest.
  m.events = {{101, 1, EventKind::kFold}, {500, 15, EventKind::kSplit}};  // the 400 days up to 500
  const std::string text = Write(m);
  EXPECT_EQ(Read<MarketPacket>(text), m);
  EXPECT_TRUE(Refused([&] { Read<MarketPacket>(Edited(text, "events: 101,", "events: 100,")); },
                      "event 1's day is 100, not from 101 to 500"));
  EXPECT_TRUE(Refused([&] { Read<MarketPacket>(Edited(text, "events: 500,", "events: 501,")); },
                      "event 2's day is 501"));
  // One day too old, one day too new, stock 0 and stock 16, each alone in the list so that the
  // refusal always names event 1.
  for (const StockEvent& bad : {StockEvent{100, 1, EventKind::kFold}, StockEvent{501, 1, EventKind::kFold},
                                StockEvent{200, 0, EventKind::kFold}, StockEvent{200, 16, EventKind::kFold}}) {
    MarketPacket out = m;
    out.events = {bad};
    EXPECT_TRUE(Refused([&] { Write(out); }, "event 1's"));
  }
  // A young league carries its days from the first.
  m.header.leagueDay = 3;
  // At league day 3 the 400 days would reach back before the first, so the span starts at 1
  // instead.
  m.events = {{1, 1, EventKind::kFold}};
  EXPECT_EQ(Read<MarketPacket>(Write(m)), m);

  BoardReport r = Report();
  // Zero for both means that no market has been applied yet. Either number without the other makes
  // no sense and is refused below.
  r.appliedDay = r.appliedSequence = 0;
  EXPECT_EQ(Read<BoardReport>(Write(r)), r);
  r.appliedDay = r.appliedSequence = kMaxCount;
  EXPECT_EQ(Read<BoardReport>(Write(r)), r);
  r.appliedSequence = 0;
  EXPECT_TRUE(Refused([&] { Write(r); }, "a day or a sequence number but not both"));
  EXPECT_TRUE(Refused([&] { Read<BoardReport>(Edited(Write(Report()), "applied: 11,39", "applied: 0,39")); },
                      "but not both"));
}

TEST(LeaguePacket, EventsGoByDayThenStockOneAStockADay) {
  // An earlier day after a later one, a lower stock on the same day, and the same stock twice on
  // one day. The last is refused even though one is a fold and the other a split.
  for (const auto& events : {std::vector<StockEvent>{{11, 3, EventKind::kFold}, {9, 2, EventKind::kFold}},
                             std::vector<StockEvent>{{11, 3, EventKind::kFold}, {11, 2, EventKind::kFold}},
                             std::vector<StockEvent>{{11, 3, EventKind::kFold}, {11, 3, EventKind::kSplit}}}) {
    MarketPacket m = Market();
    m.events = events;
    EXPECT_TRUE(Refused([&] { Write(m); }, "event 2 is out of order"));
  }
  const std::string text = Write(Market());
  // An ASSERT because the forged texts below replace this line. The S is the third letter, for
  // stock 3, and the F the fifteenth.
  ASSERT_NE(text.find("events: 11,..S...........F\r\n"), std::string::npos) << text;
  const std::pair<const char*, const char*> forged[] = {
      {"events: 11,..S...........F", "events: 9,..S...........F"},
      {"events: 11,..S...........F", "events: 11,..............."},
      {"events: 11,..S...........F", "events: 11,..X...........F"},
      {"events: 11,..S...........F", "events: 11,..S..........F"},
      {"events: 11,..S...........F", "events: 11,..S...........F,"},
  };
  // In step with `forged`. The first entry turns day 11 into 9, the day of the line before it,
  // which shows that an equal day is refused and not just a smaller one.
  const char* why[] = {"do not rise", "holds no event", "not F (fold), S (split) or . (none)",
                       "one letter for each", "more than the 2 fields"};
  for (std::size_t i = 0; i < std::size(forged); ++i)
    EXPECT_TRUE(Refused([&] { Read<MarketPacket>(Edited(text, forged[i].first, forged[i].second)); }, why[i]));
}

TEST(LeaguePacket, TheRankingGoesRichestFirstAndTheBoardsByNumber) {
  MarketPacket m = Market();
  // Half a dollar more than the 6000 before it is enough to break the order, while the tie that
  // Market() starts with is not.
  m.ranking[2].netWorth = 6000.5f;  // after one of 6000
  EXPECT_TRUE(Refused([&] { Write(m); }, "investor 3 of the ranking is richer than the one before"));
  m = Market();
  m.boards = {{7, "Seven"}, {7, "Again"}};
  EXPECT_TRUE(Refused([&] { Write(m); }, "board name 2 is out of order"));
  m.boards = {{7, ""}};
  EXPECT_TRUE(Refused([&] { Write(m); }, "board name 1: the board's name is empty"));
  m.boards = {{7, "Harbour\tLights"}};
  EXPECT_TRUE(Refused([&] { Write(m); }, "board name 1: the board's name holds a control byte"));
  // These two functions answer with the refusal as text and do not throw; an empty string means
  // that the name is taken. The names here are exactly as long as allowed.
  EXPECT_EQ(BoardNameRefusal(std::string(kMaxBoardName, 'B')), "");
  EXPECT_EQ(LeagueNameRefusal(std::string(kMaxLeagueName, 'L')), "");
  EXPECT_EQ(LeagueNameRefusal("Harbour League"), "");
}

TEST(LeaguePacket, NumbersOfThePacketHaveOneFormAndAreFinite) {
  const std::string report = Write(Report());
  // The two ASSERTs check the pieces of text that the forged pairs below rely on, and print the
  // whole report if they have changed.
  ASSERT_NE(report.find("held: 0,100,200,"), std::string::npos) << report;
  ASSERT_NE(report.find(",5124.5\r\n"), std::string::npos) << report;
  // Most of these are the same number written another way, such as 012 or 100.0. They are refused
  // because a packet that is read and written again has to give the same bytes. 5124.5000001
  // belongs here too: as a float it is 5124.5, which has a shorter form.
  const std::pair<const char*, const char*> forged[] = {
      {"day: 12\r\n", "day: 012\r\n"},          {"day: 12\r\n", "day: +12\r\n"},
      {"day: 12\r\n", "day:  12\r\n"},          {"day: 12\r\n", "day: 12 \r\n"},
      {"day: 12\r\n", "day: 1e1\r\n"},          {"day: 12\r\n", "day: 1000000000\r\n"},
      {"held: 0,100,", "held: 0,100.0,"},      {"held: 0,100,", "held: 0,1e2,"},
      {"held: 0,100,", "held: 0,+100,"},       {"held: 0,100,", "held: 0, 100,"},
      {"held: 0,100,", "held: 0,inf,"},        {"held: 0,100,", "held: 0,nan,"},
      {"held: 0,100,", "held: 0,1e999,"},      {",5124.5\r\n", ",5124.50\r\n"},
      {",5124.5\r\n", ",5124.5000001\r\n"},     {"applied: 11,39", "applied: 11,-39"},
  };
  for (const auto& [from, to] : forged)
    EXPECT_TRUE(Refused([&] { Read<BoardReport>(Edited(report, from, to)); }, "line ")) << to;
  // -100 is written in the right form, so it gets past the reading of the number and is stopped by
  // the range of shares.
  EXPECT_TRUE(Refused([&] { Read<BoardReport>(Edited(report, "held: 0,100,", "held: 0,-100,")); },
                      "the shares held of stock 2 is not a finite number of 0 or more"));
  // A value text may have a leading blank, unlike the packet's own numbers, but it may not be a
  // number too large for a double.
  EXPECT_TRUE(Refused([&] { Read<BoardReport>(Edited(report, " 5000.25,", " 5e999,")); },
                      "player 1's cash is not a finite number"));
  // A rise that is no amount of dollars the game could add is refused; a
  // huge one reads, for the host to bound.
  const std::pair<const char*, const char*> rises[] = {
      {"rises: -0.5,", "the price rise of stock 1 is not a finite number of 0 or more"},
      {"rises: inf,", "line 14: the number of stock 1 is not a finite number"},
      {"rises: nan,", "line 14: the number of stock 1 is not a finite number"},
  };
  for (const auto& [rise, says] : rises)
    EXPECT_TRUE(Refused([&] {
      Read<BoardReport>(Edited(report, "rises: 0.30000000000000004,", rise));
    }, says)) << rise;
  // 1e+12 is accepted, so that is the one form the packet has for this number.
  EXPECT_EQ(Read<BoardReport>(Edited(report, "rises: 0.30000000000000004,", "rises: 1e+12,"))
                .priceRises[0],
            1e12);

  BoardReport r = Report();
  r.sharesIssued[3] = -1;
  EXPECT_TRUE(Refused([&] { Write(r); }, "the shares issued of stock 4"));
  r = Report();
  r.priceRises[14] = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(Refused([&] { Write(r); }, "the price rise of stock 15"));
  r = Report();
  // NaN compares false with everything, so a plain range test written as "refuse if below" would
  // let it through; this holds the writer to the check for finite numbers.
  r.players[0].netWorth = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(Refused([&] { Write(r); }, "player 1's net worth is not a finite number"));
  r = Report();
  // The holding is text of an allowed length, but its value is beyond the largest double, about
  // 1.8E+308.
  r.players[0].holdings[0] = "1E+400";
  EXPECT_TRUE(Refused([&] { Write(r); }, "player 1's holding of stock 1 is not a finite number"));
  MarketPacket m = Market();
  m.allotment[0] = -0.5;
  EXPECT_TRUE(Refused([&] { Write(m); }, "the allotment of stock 1"));
}

TEST(LeaguePacket, ControlBytesAndStrayCommasAreRefused) {
  BoardReport r = Report();
  // Were the line end taken, the rest of the name would stand in the text as a player line of its
  // own, under a good signature.
  r.players[0].playerName = "Bob\r\nplayer: Mallory";
  EXPECT_TRUE(Refused([&] { Write(r); }, "player 1's name holds a control byte"));
  // A report line is split at its commas, so one inside the name would push the cash and
  // everything after it one field along.
  r.players[0].playerName = "Doe, Jane";
  EXPECT_TRUE(Refused([&] { Write(r); }, "player 1's name holds a comma"));
  r = Report();
  // The league's name is held to more than a player's: the same \x82 is fine in a player's name,
  // and so is a blank at the end.
  r.header.league = "Harbour\x82";
  EXPECT_TRUE(Refused([&] { Write(r); }, "not printable ASCII"));
  r.header.league = " Harbour";
  EXPECT_TRUE(Refused([&] { Write(r); }, "starts or ends with a blank"));
  r.header.league = "";
  EXPECT_TRUE(Refused([&] { Write(r); }, "the league's name is empty"));
  MarketPacket m = Market();
  m.day.topStory = "Gold\x1a";
  EXPECT_TRUE(Refused([&] { Write(m); }, "day file line 2 holds a control byte"));
  m = Market();
  m.stocks[0].price = "3,5";
  EXPECT_TRUE(Refused([&] { Write(m); }, "stock 1 field 9 holds a comma"));

  using namespace std::string_literals;
  const std::string report = Write(Report());
  // Pairs of std::string and the s suffix are needed for the zero byte. As a plain literal,
  // "Player\0 1" would end after "Player" and the test would try something else.
  const std::pair<std::string, std::string> forged[] = {
      {"Player 1", "Play\ter 1"},       {"Player 1", "Play\x7fr 1"}, {"Player 1", "Play\rer 1"},
      {"Player 1", "Player\0 1"s},      {"kind: report\r\n", "kind: report\n"},
  };
  const char* why[] = {"line 9: holds a control byte", "line 9: holds a control byte",
                       "line 9: holds a control byte", "line 9: holds a control byte",
                       "line 2: does not end in CR LF"};
  for (std::size_t i = 0; i < std::size(forged); ++i)
    EXPECT_TRUE(Refused([&] { Read<BoardReport>(Edited(report, forged[i].first, forged[i].second)); }, why[i]));
}

TEST(LeaguePacket, LinesAndThePacketAreBoundedAtTheirEdges) {
  // A line of 512 bytes with its line end passes the line bound (and is
  // refused for its field); one of 513 is refused for its length.
  const std::string market = Write(Market());
  const std::string first = "dayfile: 03-14-2026\r\n";
  // The 11 bytes taken off are the 9 of "dayfile: " and the 2 of the line end, which leaves 501
  // letters. That is over the 255 of a day file line, so the field is refused once the line length
  // has passed.
  const std::string at_edge = "dayfile: " + std::string(kMaxLineBytes - 11, 'Q') + "\r\n";
  ASSERT_EQ(at_edge.size(), kMaxLineBytes);
  EXPECT_TRUE(Refused([&] { Read<MarketPacket>(Edited(market, first, at_edge)); },
                      "day file line 1 is longer than 255 bytes"));
  const std::string over = "dayfile: " + std::string(kMaxLineBytes - 10, 'Q') + "\r\n";
  EXPECT_TRUE(Refused([&] { Read<MarketPacket>(Edited(market, first, over)); },
                      "line 23: longer than 512 bytes"));

  std::string big(kMaxPacketBytes, 'x');
  EXPECT_TRUE(Refused([&] { ReadHeader(big); }, "line 1: longer than 512 bytes"));  // not for its size
  big += 'x';
  EXPECT_TRUE(Refused([&] { ReadHeader(big); }, "is 65537 bytes, more than a packet may be (65536)"));
  // The padding goes inside the signature line, and the text is not signed again. The refusal
  // still names the size, so that is checked before the signature is looked at.
  std::string padded = market;
  padded.insert(padded.size() - 140, kMaxPacketBytes, 'Q');
  EXPECT_TRUE(Refused([&] { Read<MarketPacket>(padded); }, "more than a packet may be"));
}

TEST(LeaguePacket, APacketOutOfShapeIsRefusedNamingTheLine) {
  const std::string report = Write(Report());
  // Each edit breaks the shape of the text in one place: the first line, the kind, a missing line,
  // lines under the wrong key, a key without its blank, and too few or too many fields.
  const std::pair<const char*, const char*> forged[] = {
      {"TRADEWYN LEAGUE 2", "TRADEWYN LEAGUE 3"},
      {"TRADEWYN LEAGUE 2", "Tradewyn league 2"},
      {"kind: report", "kind: reports"},
      {"league: Harbour League\r\n", ""},
      {"issued: ", "rises: "},
      {"rises: ", "issued: "},
      {"held: ", "held:"},
      {"held: 0,", "held: "},
      {"held: 0,", "held: 0,0,"},
      {"\r\nheld: ", "\r\nplayer: x\r\nheld: "},
  };
  const char* why[] = {"is of packet format version 3, and this game reads versions 1 to 2 only",
                       "is not a league packet",
                       "line 2: the kind is neither",
                       "line 3: \"league: \" expected, not \"from:\"",
                       "line 13: \"issued: \" expected, not \"rises:\"",
                       "line 14: \"rises: \" expected, not \"issued:\"",
                       "line 12: \"held: \" expected",
                       "line 12: holds fewer than the 15 fields",
                       "line 12: holds more than the 15 fields",
                       "line 12: holds fewer than the 19 fields"};
  for (std::size_t i = 0; i < std::size(forged); ++i)
    EXPECT_TRUE(Refused([&] { Read<BoardReport>(Edited(report, forged[i].first, forged[i].second)); }, why[i]));
  std::string longer = report;
  longer.insert(longer.rfind("signature: "), "rises: 0\r\n");
  EXPECT_TRUE(Refused([&] { Read<BoardReport>(Resigned(longer)); }, "line 15: more lines than the packet holds"));
}

// Covers a packet signed with another key, a good packet read with another key, and a signature
// moved over from another packet signed with the right one.
TEST(LeaguePacket, AnotherSignatureIsRefused) {
  const std::string report = Write(Report());
  const KeyPair stranger = MakeKeyPair();
  // Calls the writer directly because Write has no way to take a key other than the shared one.
  const std::string forged = BoardReportText(Report(), stranger.secretKey);
  EXPECT_TRUE(Refused([&] { ReadBoardReport(forged, Keys().publicKey); }, "signature does not match"));
  EXPECT_TRUE(Refused([&] { ReadBoardReport(report, stranger.publicKey); }, "signature does not match"));
  // Another packet's signature under this one's text.
  const std::string other = Write(Report(2));
  // Both reports are signed with the same key, so only the difference in their text, three players
  // against two, can make this signature wrong.
  const std::string swapped = report.substr(0, report.rfind("signature: ")) + other.substr(other.rfind("signature: "));
  EXPECT_TRUE(Refused([&] { Read<BoardReport>(swapped); }, "signature does not match"));
  std::string upper = report;
  // Starts after the 11 bytes of "signature: ", so only the digits change case; toupper leaves
  // numerals and the line end as they are. The value is the same, but the packet has just one form
  // for it.
  for (auto i = upper.rfind("signature: ") + 11; i < upper.size(); ++i)
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
  EXPECT_TRUE(Refused([&] { Read<BoardReport>(upper); }, "not 128 lowercase hex digits"));
}

// The changed texts are not signed again here. Whatever the change hits, a format check or the
// signature has to stop it, and with a PacketError rather than another exception.
TEST(LeaguePacket, AByteChangedAnywhereOrACutIsRefused) {
  for (const std::string& text : {Write(Report()), Write(Market())}) {
    const bool report = text.find("kind: report") != std::string::npos;
    const auto read = [&](const std::string& t) {
      if (report) {
        Read<BoardReport>(t);
      } else {
        Read<MarketPacket>(t);
      }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Flips the lowest and then the highest bit. The first often gives another plausible
      // character, such as a 3 for a 2, and the second a byte outside ASCII.
      for (const char flip : {'\x01', '\x80'}) {
        std::string changed = text;
        changed[i] = static_cast<char>(changed[i] ^ flip);
        EXPECT_TRUE(Refused([&] { read(changed); }, "")) << "byte " << i;
      }
    }
    // Runs from the empty text up to the one that lacks just its last byte.
    for (std::size_t size = 0; size < text.size(); ++size)
      EXPECT_TRUE(Refused([&] { read(text.substr(0, size)); }, "")) << "cut at " << size;
    EXPECT_TRUE(Refused([&] { read(text.substr(0, text.size() - 5)); }, "cut short"));
    // An empty line after the signature is refused as well, so nothing may follow the signature
    // line.
    EXPECT_TRUE(Refused([&] { read(text + "\r\n"); }, "its last line is not its signature"));
  }
  // ReadHeader needs no signature to find these, so the texts are written out by hand. One ends at
  // a line end and the other in the middle of a line, and the refusals tell the two apart.
  EXPECT_TRUE(Refused([] { ReadHeader("TRADEWYN LEAGUE 1\r\nkind: report\r\n"); },
                      "ends after line 2 before the packet is complete: cut short"));
  EXPECT_TRUE(Refused([] { ReadHeader("TRADEWYN LEAGUE 1\r\nkind: rep"); }, "line 2: has no line end: cut short"));
}

TEST(LeaguePacket, AnotherKindIsRefusedAsSuch) {
  const std::string report = Write(Report());
  const std::string market = Write(Market());
  EXPECT_TRUE(Refused([&] { Read<MarketPacket>(report); }, "is a board report, not a market packet"));
  EXPECT_TRUE(Refused([&] { Read<BoardReport>(market); }, "is a market packet, not a board report"));
  // The struct is a report but its header says market. The writer refuses to put out a text whose
  // kind line would not fit what follows.
  BoardReport wrong = Report();
  wrong.header.kind = PacketKind::kMarket;
  EXPECT_TRUE(Refused([&] { Write(wrong); }, "header is of a market packet"));
}

// Whom a packet is for, as the host and a member judge it: the first rule
// it breaks, in one line; each boundary one off.
TEST(LeaguePacket, AReceiverRefusesWhatIsNotForIt) {
  const Header report{PacketKind::kBoardReport, "L", 3, 0, 12, 42};
  const Header market{PacketKind::kMarket, "L", 0, 3, 12, 43};
  // Takes the header by value, so each case changes a copy of its own and `report` and `market`
  // stay good for the others.
  const auto with = [](Header header, auto change) {
    change(header);
    return header;
  };
  const struct {
    Header header;
    PacketKind kind;
    int board;
    std::string why;
  } cases[] = {
      {report, PacketKind::kBoardReport, 0, ""},
      {with(report, [](Header& h) { h.from = 255; }), PacketKind::kBoardReport, 0, ""},
      {market, PacketKind::kBoardReport, 0,
       "a market packet, where board reports come to the host"},
      {with(report, [](Header& h) { h.league = "l"; }), PacketKind::kBoardReport, 0,
       "a packet of the league \"l\", not of \"L\""},
      {with(report, [](Header& h) { h.to = 1; }), PacketKind::kBoardReport, 0,
       "addressed to board 1, not the host"},
      {market, PacketKind::kMarket, 3, ""},
      {report, PacketKind::kMarket, 3, "a board report, where market packets come to a member"},
      {with(market, [](Header& h) { h.league = "L "; }), PacketKind::kMarket, 3,
       "a packet of the league \"L \", not of \"L\""},
      {market, PacketKind::kMarket, 2, "addressed to board 3, not this board (2)"},
      {market, PacketKind::kMarket, 4, "addressed to board 3, not this board (4)"},
      {with(market, [](Header& h) { h.from = 1; }), PacketKind::kMarket, 3,
       "from board 1, not the host"},
  };
  // Board 0 stands for the host and an empty answer means that the packet is for this receiver.
  // League names are compared exactly, so "l" and "L " are other leagues than "L". A market packet
  // at the host has the wrong address too, but only the kind is told.
  for (const auto& c : cases)
    EXPECT_EQ(ReceiverRefusal(c.header, c.kind, "L", c.board), c.why) << c.why;
}

// The header read once serves the whole read, and only for its own text.
TEST(LeaguePacket, AHeadReadOnceReadsThePacketAsTheTextAlone) {
  const std::string report = Write(Report());
  const std::string market = Write(Market());
  const PacketHead head = ReadPacketHead(report);
  EXPECT_EQ(head.header, ReadHeader(report));
  EXPECT_EQ(ReadBoardReport(report, head, Keys().publicKey), Read<BoardReport>(report));
  EXPECT_EQ(ReadMarketPacket(market, ReadPacketHead(market), Keys().publicKey),
            Read<MarketPacket>(market));
  // `head` was read from the report, so using it with the market text has to fail before the two
  // are mixed.
  EXPECT_TRUE(Refused([&] { ReadMarketPacket(market, head, Keys().publicKey); },
                      "was read as another text"));
}

// The name is r or m, the member board in two hex digits, the sequence in five, and ".twy". For a
// report the member is the sender and for a market packet the receiver: 3 and 42 give r, 03 and
// 0002a.
TEST(LeaguePacket, FileNamesAreShortAndOfTheGamesOwnPattern) {
  const Header report{PacketKind::kBoardReport, "L", 3, 0, 12, 42};
  const Header market{PacketKind::kMarket, "L", 0, 255, 12, 0xABCDE};
  EXPECT_EQ(PacketFileName(report), "r030002a.twy");
  EXPECT_EQ(PacketFileName(market), "mffabcde.twy");
  Header later = market;
  // A sequence of six hex digits loses its first, so two packets 0x100000 apart have the same
  // name. The name alone therefore does not tell packets apart for good.
  later.sequence = 0x100000 + 0xABCDE;  // the last five digits only
  EXPECT_EQ(PacketFileName(later), "mffabcde.twy");
  for (const char* good : {"r030002a.twy", "mffabcde.twy", "R030002A.TWY", "m0100000.Twy"})
    EXPECT_TRUE(IsPacketFileName(good)) << good;
  // Board 00 is refused because it is the host, not a member. The others have a wrong letter, a
  // digit that is not hex, another ending, one character too many or too few, or a path in front.
  for (const char* bad : {"r000002a.twy", "x030002a.twy", "r030002g.twy", "r030002a.twz", "r030002a.twy~",
                          "r030002.twy", "r030002a0.twy", "r030002atwy.", "../030002a.twy", "r03 002a.twy",
                          "r030002a.tw", ".r030002a.twy", ""})
    EXPECT_FALSE(IsPacketFileName(bad)) << bad;
  // Goes through the whole range of boards. The largest sequence in the first line, 255 * 977 =
  // 249135, fits in five hex digits, while kMaxCount tries the largest one allowed.
  for (int board = 1; board <= kMaxBoards; ++board) {
    EXPECT_TRUE(IsPacketFileName(PacketFileName({PacketKind::kBoardReport, "L", board, 0, 1, board * 977})));
    EXPECT_TRUE(IsPacketFileName(PacketFileName({PacketKind::kMarket, "L", 0, board, 1, kMaxCount})));
    EXPECT_TRUE(NamesBoard(PacketFileName({PacketKind::kMarket, "L", 0, board, 1, 7}), PacketKind::kMarket, board));
    EXPECT_TRUE(NamesBoard(PacketFileName({PacketKind::kBoardReport, "L", board, 0, 1, 7}),
                           PacketKind::kBoardReport, board));
  }
}

TEST(LeaguePacket, AFileNameSaysWhichBoardAPacketIsFor) {
  // The two digits are hex in either case: 0A is board 10 and 10 is board 16. "m2000001.twy" is
  // for board 32, so a match on the digit 2 alone would be wrong. A name with another ending names
  // no board, even if its digits fit.
  const struct {
    const char* name;
    PacketKind kind;
    int board;
    bool names;
  } cases[] = {
      {"m0200001.twy", PacketKind::kMarket, 2, true},       {"M0A00001.TWY", PacketKind::kMarket, 10, true},
      {"mff00001.twy", PacketKind::kMarket, 255, true},     {"m0300001.twy", PacketKind::kMarket, 2, false},
      {"m0100001.twy", PacketKind::kMarket, 2, false},      {"r0200001.twy", PacketKind::kMarket, 2, false},
      {"m0200001.twy", PacketKind::kBoardReport, 2, false}, {"m0200001.twz", PacketKind::kMarket, 2, false},
      {"m2000001.twy", PacketKind::kMarket, 2, false},      {"r1000001.twy", PacketKind::kBoardReport, 16, true},
  };
  for (const auto& c : cases) EXPECT_EQ(NamesBoard(c.name, c.kind, c.board), c.names) << c.name;
}

}  // namespace
}  // namespace league
