// The packets pinned to the byte: a board report and a market packet of
// each format version read, written once from fixed keys and the tables
// below, kept in tests/fixtures/league/. A host and a board on two builds exchange these
// very bytes, so a change of the format (a field moved, dropped or written
// another way) fails here even when the writer and the reader change
// together. Every value in the tables differs from its neighbours, so that
// two fields swapped show.
//
// After a deliberate change of the format, raise kFormatVersion, keep the
// last version's files as they are (a board on the last release still
// sends them), write the new version's with TRADEWYN_WRITE_GOLDEN=1 and
// look at the difference before committing it.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "league/keys.h"
#include "league/packet.h"

namespace league {
namespace {

// Ed25519 keys from fixed seeds: the signatures, deterministic, are then
// fixed too. Test seeds only; no board has these keys.
constexpr char kBoardSeed[] = "test seed of fixture board two!!";
constexpr char kHostSeed[] = "test seed of the fixture host!!!";
// sizeof counts the closing NUL, so the 1 taken off leaves the seed's own characters. libsodium is
// handed a bare pointer and reads exactly crypto_sign_SEEDBYTES bytes, so a shorter seed would be
// read past its end; the build stops here instead.
static_assert(sizeof kBoardSeed - 1 == crypto_sign_SEEDBYTES);
static_assert(sizeof kHostSeed - 1 == crypto_sign_SEEDBYTES);

// Derives both halves of the pair from the seed alone, so the same seed gives the same keys on
// every run. `seed` must point to crypto_sign_SEEDBYTES readable bytes, as no length is passed.
KeyPair SeededKeys(const char* seed) {
  // sodium_init gives 0 the first time, 1 when the library is already set up and -1 on failure.
  // The second key pair made in a run therefore sees 1, which must pass too.
  EXPECT_GE(sodium_init(), 0);
  KeyPair keys;
  crypto_sign_seed_keypair(keys.publicKey.bytes.data(), keys.secretKey.bytes.data(),
                           reinterpret_cast<const unsigned char*>(seed));
  return keys;
}
// Made at the first call and kept for the rest of the run, so sodium_init and its check happen
// inside a test, not while the program's statics are being set up.
const KeyPair& BoardKeys() {
  static const KeyPair keys = SeededKeys(kBoardSeed);
  return keys;
}
const KeyPair& HostKeys() {
  static const KeyPair keys = SeededKeys(kHostSeed);
  return keys;
}

// ---- The tables ----

BoardReport FixedReport(int version) {
  BoardReport r;
  // Filled by position in Header's order: from board 2 to the host (0), league day 37, sequence
  // 58. A member put in among these in Header would shift the values after it.
  r.header = {PacketKind::kBoardReport, "Harbour League", 2, 0, 37, 58, version};
  r.appliedDay = 36;
  r.appliedSequence = 57;
  // A version 1 report stays at two empty strings, which is what its reader must give back:
  // ExpectReport compares both fields in either version.
  if (version >= 2) {
    r.madeDate = "03-15-2026";
    r.madeTime = "00:05";
  }
  using Holdings = std::array<std::string, data::kStockCount>;
  // One holding in each stock, no two alike, so a holding read into its neighbour's place shows.
  const Holdings alice = {"10", "20",  "30",  "40",  "50",  "60",  "70", "80",
                          "90", "100", "110", "120", "130", "140", "150"};
  // Holdings are text and may have a fraction: the 12.5 in stock 12 joins Alice's 120 to make the
  // 132.5 in sharesHeld below.
  const Holdings bob = {"0", "0", "5", "0",    "0", "0", "300", "0",
                        "0", "0", "0", "12.5", "0", "0", "0"};
  // The blanks around the 7 must come back as they are, yet the text still counts as 7 in the sum:
  // stock 15 is 150 + 0 + 7 = 157 in sharesHeld.
  const Holdings rene = {"0", "0", "0", "0", "0", "0", "0",  "0",
                         "0", "0", "0", "0", "0", "0", " 7 "};
  // Each row follows ReportedPlayer's order: name, cash, last call date, holdings, net worth. The
  // net worths end in .5 or .25, which a float holds exactly.
  r.players = {
      {"Alice Smith", "2500.75", "03-14-2026", alice, 21750.5f},
      {"Bob Jones", "7500.5", "03-13-2026", bob, 18150.5f},
      // CP437 letters, and blanks at either end kept as they are.
      {"Ren\x82 M\x81ller", " 40", "03-01-2026", rene, 5123.25f},
  };
  // The rows together, as the host checks them.
  r.sharesHeld = {10, 20, 35, 40, 50, 60, 370, 80, 90, 100, 110, 132.5, 130, 140, 157};
  // Rises by 100 from stock to stock, so a list that slips by one place cannot compare equal.
  r.sharesIssued = {4000, 4100, 4200, 4300, 4400, 4500, 4600, 4700,
                    4800, 4900, 5000, 5100, 5200, 5300, 5400};
  // 0.1 + 0.2 needs all seventeen digits to come back.
  r.priceRises = {0.1, 0.2, 0.30000000000000004, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1, 1.1, 1.2, 1.3,
                  1.4, 1.5};
  return r;
}

// The packet the host would send to board 2. The two versions differ in the header's version and
// in the standings; all else is shared.
MarketPacket FixedMarket(int version) {
  MarketPacket m;
  m.header = {PacketKind::kMarket, "Harbour League", 0, 2, 38, 61, version};
  // The numbers are text here and are compared as text, so \".85\" must not come back as \"0.85\",
  // nor \"-.05\" as \"-0.05\". Rows are filled by position, in the order the stock's fields are
  // declared.
  m.stocks = {{
      {"Blackfen Copper Mines", "BCM", "40000", "1010", "34.8", "27.15", ".85", ".2125", "32.25",
       "31.4", "30.85", "32.1", "31.5"},
      {"Northvale Railways", "NVR", "30000", "2020", "61.2", "44", "-1.1", "-.05", "58.9", "60",
       "59.35", "57.8", "56.05"},
      {"Quillon Software", "QSW", "25000", "3030", "96.4", "70.3", "2.3", ".375", "75.05", "72.75",
       "70.5", "71.2", "73"},
      {"Marrow Shipping", "MSH", "20000", "0", "50", "49.1", ".9", ".1", "50", "49.1", "50.9",
       "1.05", "3.2"},
      {"Tallow & Sons Candles", "TSC", "35000", "5050", "12.4", "8.8", "-.35", "-.125", "9.15",
       "9.5", "9.9", "10.25", "11"},
      {"Eastmarch Grain", "EMG", "45000", "6060", "27.6", "19.05", ".15", ".0625", "24.4", "24.25",
       "23.8", "23.55", "22.9"},
      {"Cinder Peak Coal", "CPC", "50000", "7070", "41.3", "30.2", "1.45", ".25", "39.95", "38.5",
       "37.15", "36", "35.35"},
      {"Gullwing Air", "GWA", "15000", "8080", "88.05", "60.6", "-2.05", "-.3", "66.7", "68.75",
       "70.1", "69.4", "71.85"},
      {"Ivory Tower Banking", "ITB", "60000", "9090", "45.2", "36.9", "-.6", ".05", "38.35",
       "38.95", "37.6", "36.7", "37.2"},
      {"Hollowmere Water", "HMW", "40000", "10100", "18.75", "14.2", ".45", ".15", "17.05", "16.6",
       "16.25", "15.8", "15.35"},
      {"Kestrel Optics", "KOP", "30000", "11110", "55.55", "42.4", "3.05", ".5", "53.3", "50.25",
       "48.9", "47.15", "46"},
      {"Lantern Street Press", "LSP", "20000", "12120", "23.9", "17.35", "-.8", "-.2", "18.6",
       "19.4", "20.15", "21", "21.65"},
      {"Saltmarsh Chemicals", "SMC", "25000", "13130", "67.3", "51.1", "1.2", ".3125", "63.45",
       "62.25", "60.8", "59.9", "58.7"},
      {"November Film Studios", "NFS", "35000", "14140", "31.05", "24.75", ".05", "0", "28.8",
       "28.75", "28.9", "28.65", "28.95"},
      {"Oscar Motors", "OSM", "10000", "15150", "81.4", "50", "0", ".2", "50", "80.35", "78.1",
       "77.25", "76.9"},
  }};
  m.day.lastMarketDate = "03-15-2026";
  m.day.topStory = "Ivory Tower Banking splits two for one.";
  // The leading blank of these index texts, and of the stock to watch, is part of the value; a
  // reader that trimmed it would fail the comparison by line.
  m.day.indexToday = " 44.2";
  m.day.index1DayAgo = " 45.15333";
  m.day.index2DaysAgo = " 44.90667";
  m.day.index3DaysAgo = " 42.14";
  m.day.index4DaysAgo = " 42.65";
  m.day.watchStock = " 7";
  m.day.startingCash = "5000";
  // These ten lines and the nine fields above make up the nineteen day-file lines. Some hold
  // commas, so a news line must not be split at them.
  m.day.newsArchive = {
      "03-06-2026---Kestrel Optics wins the lighthouse contract.",
      "03-07-2026---Marrow Shipping folds.  All is lost.  Re-issued at $50.00.",
      "03-08-2026---Gold, silver and copper rise together.",
      "03-09-2026---A wet spring: Eastmarch Grain falls.",
      "03-10-2026---Cinder Peak Coal finds a new seam.",
      "03-11-2026---Tallow & Sons Candles loses its largest buyer.",
      "03-12-2026---Oscar Motors folds.  All is lost.  Re-issued at $50.00.",
      "03-13-2026---Gullwing Air, Saltmarsh Chemicals and Kestrel Optics merge talks.",
      "03-14-2026---Hollowmere Water raises its rates.",
      "03-15-2026---Ivory Tower Banking splits two for one.",
  };
  // In the order the packet requires, by day and then by stock: day 35 has stock 3 before stock
  // 15. The last event falls on the header's own day, 38, and both kinds occur.
  m.events = {{30, 4, EventKind::kFold},
              {35, 3, EventKind::kSplit},
              {35, 15, EventKind::kFold},
              {38, 9, EventKind::kSplit}};
  // The last value breaks the steps of 100 with a fraction, so an allotment cut to a whole number
  // would show.
  m.allotment = {1300, 1400, 1500, 1600, 1700, 1800, 1900,  2000,
                 2100, 2200, 2300, 2400, 2500, 2600, 1333.5};
  // Richest first, as the packet requires, which is not the order of the boards. The comma in the
  // second name must survive, so the name has to be read as the rest of its line.
  m.ranking = {{"Alice Smith", 2, 21750.5f},
               {"Bob, the Builder", 3, 19000.25f},
               {"Bob Jones", 2, 18150.5f},
               {"Ann", 1, 6000}};
  // In order of board number. The third name holds a comma, which again must not split the field.
  m.boards = {{1, "Northwind BBS"}, {2, "Harbour Lights BBS"}, {3, "The Quay, Dockside"}};
  // One board of each StandingKind, by board number; the stale one alone carries a date. Version 1
  // has no place for standings, so there the list stays empty.
  if (version >= 2)
    m.standings = {{3, StandingKind::kStale, "03-13-2026"},
                   {4, StandingKind::kNoReport, ""},
                   {5, StandingKind::kNotInMarket, ""},
                   {6, StandingKind::kLeft, ""}};
  return m;
}

// ---- The files ----

std::string SourcePath(const std::string& name) {
  // TRADEWYN_SOURCE_DIR has to be defined when this is compiled; the names given to this function
  // are relative to it.
  return std::string(TRADEWYN_SOURCE_DIR) + "/" + name;
}
// A packet's file of format version `version`.
std::string ReportFile(int version) {
  return "tests/fixtures/league/report-v" + std::to_string(version) + ".twy";
}
std::string MarketFile(int version) {
  return "tests/fixtures/league/market-v" + std::to_string(version) + ".twy";
}
// The current version's seed has no suffix: with kFormatVersion at 2, a report gives
// \"fixture_report\" for version 2 and \"fixture_report_v1\" for version 1. Raising kFormatVersion
// moves version 2 to a \"_v2\" name and hands the plain name to the new version, so the corpus
// files must follow.
std::string Seed(const char* kind, int version) {
  return std::string("fixture_") + kind + (version == kFormatVersion ? "" : "_v" + std::to_string(version));
}
// The closing slash matters: seed names are appended to this directly.
const std::string kCorpus = "tests/fuzz/corpus/league_packet/";

std::string FileText(const std::string& name) {
  // Binary, so that no platform turns the CR LF line ends into something else before the bytes are
  // compared or their signature checked.
  std::ifstream in(SourcePath(name), std::ios::binary);
  // EXPECT and not ASSERT, since a gtest ASSERT returns without a value and this function returns
  // a string. A file that cannot be opened is reported here and then yields empty text.
  EXPECT_TRUE(in) << name << " cannot be read";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What is before the signature line: the fuzz target signs its seeds with
// a key of its own.
std::string Unsigned(const std::string& text) { return text.substr(0, text.rfind("signature: ")); }

// The files are written only when asked; never by a plain run.
void WriteWhenAsked(const std::string& name, const std::string& text) {
  // What counts is that the variable is set, not its value: \"0\" writes the files as well.
  if (std::getenv("TRADEWYN_WRITE_GOLDEN") == nullptr) return;
  // The stream is a temporary, closed at the end of this statement, so the text is on file before
  // ExpectFile reads it back.
  std::ofstream(SourcePath(name), std::ios::binary) << text;
  std::cout << "wrote " << name << "\n";
}

// The packet's text is the file's, byte for byte, and the fuzz corpus
// holds it without its signature.
void ExpectFile(const std::string& text, const std::string& name, const std::string& seed) {
  // Written before the comparisons, so in a run that writes, the files are compared with what was
  // just put there. Such a run says nothing about the format having stayed the same; a plain run
  // afterwards and the difference in the files do.
  WriteWhenAsked(name, text);
  WriteWhenAsked(kCorpus + seed, Unsigned(text));
  EXPECT_EQ(text, FileText(name)) << "the packet written is not " << name;
  EXPECT_EQ(Unsigned(text), FileText(kCorpus + seed))
      << "the fuzz seed " << seed << " is not " << name;
}

// ---- Field by field ----

template <class Number>
void ExpectStockNumbers(const std::array<Number, data::kStockCount>& got,
                        const std::array<Number, data::kStockCount>& want,
                        const std::string& what) {
  // Compared without any tolerance, as numbers must read back exactly; the same loop serves the
  // holdings, which are strings. Messages count stocks from 1, as the packet does, while the
  // arrays start at 0.
  for (int s = 0; s < data::kStockCount; ++s)
    EXPECT_EQ(got[s], want[s]) << what << " of stock " << s + 1;
}

void ExpectHeader(const Header& got, const Header& want) {
  EXPECT_EQ(got.kind, want.kind) << "kind";
  EXPECT_EQ(got.version, want.version) << "format version";
  EXPECT_EQ(got.league, want.league) << "league";
  EXPECT_EQ(got.from, want.from) << "from";
  EXPECT_EQ(got.to, want.to) << "to";
  EXPECT_EQ(got.leagueDay, want.leagueDay) << "league day";
  EXPECT_EQ(got.sequence, want.sequence) << "sequence";
}

void ExpectReport(const BoardReport& got, const BoardReport& want) {
  ExpectHeader(got.header, want.header);
  EXPECT_EQ(got.appliedDay, want.appliedDay) << "applied day";
  EXPECT_EQ(got.appliedSequence, want.appliedSequence) << "applied sequence";
  EXPECT_EQ(got.madeDate, want.madeDate) << "date made";
  EXPECT_EQ(got.madeTime, want.madeTime) << "time made";
  // The loop indexes `got` by the size of `want`, so a shorter list must stop here. ASSERT leaves
  // this function alone, not the test that called it, and the checks further down are then
  // skipped.
  ASSERT_EQ(got.players.size(), want.players.size()) << "players";
  for (std::size_t i = 0; i < want.players.size(); ++i) {
    // Adds the player's number to every failure inside the loop, including those raised within
    // ExpectStockNumbers, which knows nothing of players.
    SCOPED_TRACE("player " + std::to_string(i + 1));
    const ReportedPlayer& g = got.players[i];
    const ReportedPlayer& w = want.players[i];
    EXPECT_EQ(g.playerName, w.playerName) << "name";
    EXPECT_EQ(g.cash, w.cash) << "cash";
    EXPECT_EQ(g.lastCallDate, w.lastCallDate) << "last call date";
    ExpectStockNumbers(g.holdings, w.holdings, "holding");
    EXPECT_EQ(g.netWorth, w.netWorth) << "net worth";
  }
  ExpectStockNumbers(got.sharesHeld, want.sharesHeld, "shares held");
  ExpectStockNumbers(got.sharesIssued, want.sharesIssued, "shares issued");
  ExpectStockNumbers(got.priceRises, want.priceRises, "price rise");
  EXPECT_EQ(got, want);  // and whatever the report comes to hold besides
}

void ExpectMarket(const MarketPacket& got, const MarketPacket& want) {
  ExpectHeader(got.header, want.header);
  for (int s = 0; s < data::kStockCount; ++s) {
    // The elements of Fields(), like those of Lines() below, refer to the texts, so they are
    // dereferenced to compare the texts themselves.
    const auto g = got.stocks[s].Fields();
    const auto w = want.stocks[s].Fields();
    for (int f = 0; f < data::kStockFields; ++f)
      EXPECT_EQ(*g[f], *w[f]) << "stock " << s + 1 << " field " << f + 1;
  }
  const auto g = got.day.Lines();
  const auto w = want.day.Lines();
  for (int n = 0; n < data::kDayFileLines; ++n)
    EXPECT_EQ(*g[n], *w[n]) << "day file line " << n + 1;
  ASSERT_EQ(got.events.size(), want.events.size()) << "events";
  for (std::size_t i = 0; i < want.events.size(); ++i) {
    EXPECT_EQ(got.events[i].leagueDay, want.events[i].leagueDay) << "event " << i + 1 << "'s day";
    EXPECT_EQ(got.events[i].stock, want.events[i].stock) << "event " << i + 1 << "'s stock";
    EXPECT_EQ(got.events[i].kind, want.events[i].kind) << "event " << i + 1 << "'s kind";
  }
  ExpectStockNumbers(got.allotment, want.allotment, "allotment");
  ASSERT_EQ(got.ranking.size(), want.ranking.size()) << "ranking";
  for (std::size_t i = 0; i < want.ranking.size(); ++i) {
    EXPECT_EQ(got.ranking[i].playerName, want.ranking[i].playerName)
        << "investor " << i + 1 << "'s name";
    EXPECT_EQ(got.ranking[i].board, want.ranking[i].board) << "investor " << i + 1 << "'s board";
    EXPECT_EQ(got.ranking[i].netWorth, want.ranking[i].netWorth)
        << "investor " << i + 1 << "'s net worth";
  }
  ASSERT_EQ(got.boards.size(), want.boards.size()) << "boards";
  for (std::size_t i = 0; i < want.boards.size(); ++i) {
    EXPECT_EQ(got.boards[i].board, want.boards[i].board) << "board name " << i + 1 << "'s number";
    EXPECT_EQ(got.boards[i].name, want.boards[i].name) << "board name " << i + 1;
  }
  // For a version 1 packet `want` is empty, so this also checks that the reader made up no
  // standings.
  ASSERT_EQ(got.standings.size(), want.standings.size()) << "standings";
  for (std::size_t i = 0; i < want.standings.size(); ++i) {
    EXPECT_EQ(got.standings[i].board, want.standings[i].board) << "standing " << i + 1 << "'s board";
    EXPECT_EQ(got.standings[i].kind, want.standings[i].kind) << "standing " << i + 1 << "'s why";
    EXPECT_EQ(got.standings[i].since, want.standings[i].since) << "standing " << i + 1 << "'s since";
  }
  // Catches a difference in any member that has no check of its own above.
  EXPECT_EQ(got, want);
}

// Pins the keys apart from the packets: if this fails together with the byte comparisons, the keys
// have changed and not necessarily the format.
TEST(LeaguePacketFixture, TheKeysAreTheSeedsOwn) {
  EXPECT_EQ(PublicKeyText(BoardKeys().publicKey),
            "9fdf8e58253416b805cc0f6da0c2bc32a137e5835e0e00609cc48bf1384e6469");
  EXPECT_EQ(PublicKeyText(HostKeys().publicKey),
            "6bb98c39f6ff3b95d5c6a22f2cff2dadd036158e364a0abea86af27456ac0ac5");
}

// Each version this game reads: the packets of the last release too.
class EachVersion : public testing::TestWithParam<int> {};

TEST_P(EachVersion, TheReportIsWrittenToTheByte) {
  const int v = GetParam();
  ExpectFile(BoardReportText(FixedReport(v), BoardKeys().secretKey), ReportFile(v),
             Seed("report", v));
}

TEST_P(EachVersion, TheMarketPacketIsWrittenToTheByte) {
  const int v = GetParam();
  ExpectFile(MarketPacketText(FixedMarket(v), HostKeys().secretKey), MarketFile(v),
             Seed("market", v));
}

// Reads the stored file, not text written a moment ago, so a matching mistake in writer and reader
// cannot cancel out. A signature that fails would throw PacketError and fail the test.
TEST_P(EachVersion, TheReportReadsFieldByField) {
  const int v = GetParam();
  ExpectReport(ReadBoardReport(FileText(ReportFile(v)), BoardKeys().publicKey), FixedReport(v));
}

TEST_P(EachVersion, TheMarketPacketReadsFieldByField) {
  const int v = GetParam();
  ExpectMarket(ReadMarketPacket(FileText(MarketFile(v)), HostKeys().publicKey), FixedMarket(v));
}

// Range leaves out its end, hence the + 1: Range(1, 3) runs versions 1 and 2. Raising
// kFormatVersion adds the new version's tests by itself, and they need its fixture files.
INSTANTIATE_TEST_SUITE_P(LeaguePacketFixture, EachVersion,
                         testing::Range(kOldestFormatVersion, kFormatVersion + 1));

// What only version 2 holds is never written as version 1, where the
// board would drop it unseen.
TEST(LeaguePacketFixture, AVersionOnePacketCannotHoldWhatCameLater) {
  // Built as version 2, so the date and time made are filled in; lowering the version afterwards
  // leaves them with no place in the text. FixedReport(1) lacks them and is written without
  // complaint in the tests above.
  BoardReport report = FixedReport(2);
  report.header.version = 1;
  EXPECT_THROW(BoardReportText(report, BoardKeys().secretKey), PacketError);
  MarketPacket market = FixedMarket(2);
  // Here it is the standings that version 1 cannot carry.
  market.header.version = 1;
  EXPECT_THROW(MarketPacketText(market, HostKeys().secretKey), PacketError);
}

// The text with its first line made `first`, and signed again.
std::string WithFirstLine(const std::string& text, const std::string& first, const SecretKey& key) {
  // Keeps the text from its first CR LF onwards and puts `first` before it, so `first` is given
  // without a line end. The old signature line is dropped.
  std::string body = first + Unsigned(text).substr(Unsigned(text).find("\r\n"));
  // Signs the changed bytes, which are everything before the signature line, just as in a real
  // packet.
  return body + "signature: " + HexText(SignBytes(body, key)) + "\r\n";
}

// A packet of a version this game does not know is refused in one line
// naming the version found and the one read, by every reader and before
// anything else, though its signature holds.
TEST(LeaguePacketFixture, AnotherFormatVersionIsRefusedNamingBoth) {
  // The versions in these texts are spelled out, not taken from the constants, so they have to be
  // edited when kFormatVersion is raised.
  const std::string kOnly =
      ", and this game reads versions 1 to 2 only: run one release of Tradewyn on the host and "
      "every board";
  const std::string kUnknown =
      " after \"TRADEWYN LEAGUE \"; it reads versions 1 to 2): damaged, or not a league packet";
  const std::string kNoPacket =
      "is not a league packet (its first line is not \"TRADEWYN LEAGUE 2\")";
  // Three kinds of refusal: a plainly written number outside 1 to 2, something after the blank
  // that is no plain number (\"01\" and \"1.0\" included), and a line that does not start with
  // \"TRADEWYN LEAGUE \" at all. Text quoted back is made printable and cut: the byte 0x82 shows
  // as \"?\", and seventeen digits show as sixteen and \"...\".
  const struct {
    std::string first;
    std::string why;
  } cases[] = {
      {"TRADEWYN LEAGUE 3", "is of packet format version 3" + kOnly},
      {"TRADEWYN LEAGUE 0", "is of packet format version 0" + kOnly},
      {"TRADEWYN LEAGUE 999999999", "is of packet format version 999999999" + kOnly},
      {"TRADEWYN LEAGUE 01", "names no packet format version this game knows (\"01\"" + kUnknown},
      {"TRADEWYN LEAGUE 1.0", "names no packet format version this game knows (\"1.0\"" + kUnknown},
      {"TRADEWYN LEAGUE 1 ", "names no packet format version this game knows (\"1 \"" + kUnknown},
      {"TRADEWYN LEAGUE ", "names no packet format version this game knows (\"\"" + kUnknown},
      {"TRADEWYN LEAGUE x\x82y",
       "names no packet format version this game knows (\"x?y\"" + kUnknown},
      {"TRADEWYN LEAGUE 12345678901234567",
       "names no packet format version this game knows (\"1234567890123456...\"" + kUnknown},
      {"TRADEWYN LEAGUE1", kNoPacket},
      {"Tradewyn League 1", kNoPacket},
      {"\xff\xfe garbage", kNoPacket},
  };
  const std::string report = FileText(ReportFile(kFormatVersion));
  const std::string market = FileText(MarketFile(kFormatVersion));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // Signed with the key the reader will check against, so a refusal cannot be put down to the
    // signature.
    const std::string other_report = WithFirstLine(report, c.first, BoardKeys().secretKey);
    const std::string other_market = WithFirstLine(market, c.first, HostKeys().secretKey);
    // Turns the outcome into text: the error's message, or \"taken\" when the read succeeds, which
    // matches no expected message. An exception of another type passes through and fails the test.
    const auto why = [](const std::function<void()>& read) {
      try {
        read();
      } catch (const PacketError& error) {
        return std::string(error.what());
      }
      return std::string("taken");
    };
    EXPECT_EQ(why([&] { ReadHeader(other_report); }), c.why);
    EXPECT_EQ(why([&] { ReadBoardReport(other_report, BoardKeys().publicKey); }), c.why);
    EXPECT_EQ(why([&] { ReadMarketPacket(other_market, HostKeys().publicKey); }), c.why);
    // A market packet given to the report reader is wrong in kind as well; the message about the
    // version must still come first.
    EXPECT_EQ(why([&] { ReadBoardReport(other_market, HostKeys().publicKey); }), c.why);
  }
}

}  // namespace
}  // namespace league
