// The two packets that travel between the boards of a league: the board
// report (member -> host) and the market packet (host -> member).
//
// A packet is one text file in the style of the data files, CR LF line
// ends, every line "key: fields" with the fields split by single commas:
//
//   TRADEWYN LEAGUE 2           (the format version; 1 is read too)
//   kind: report | market
//   league: <name>
//   from: <board>               (0: the host)
//   to: <board>
//   day: <league day>
//   sequence: <sender's sequence number>
//   ...the body (see packet.cpp)...
//   signature: <128 hex digits>  (Ed25519 over every byte before this line)
//
// Every text is CP437 bytes as the data files hold them, 0x20 to 0xFF but
// 0x7F; no field holds a line end, and a field that is not the last on its
// line holds no comma. Numbers of the packet's own (counts, shares, net
// worths) are written in the shortest form that reads back exactly, so
// what is written reads back equal. The reader refuses anything outside its
// bounds with one line naming why, so a packet from a stranger can at
// worst be set aside. The writer refuses, the same way, what the reader
// would refuse, and a packet within every bound always fits kMaxPacketBytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/tables.h"
#include "league/keys.h"
#include "league/packet_error.h"

namespace league {

// Version 2 added when a report was made and why boards stand apart in
// the ranking; a version 1 packet, which has neither, is still read.
inline constexpr int kFormatVersion = 2;
inline constexpr int kOldestFormatVersion = 1;
inline constexpr int kMaxBoards = 255;            // board numbers 1 to 255
inline constexpr std::size_t kMaxPacketBytes = 64 * 1024;  // the whole file
inline constexpr std::size_t kMaxLineBytes = 512;  // one line with its CR LF
inline constexpr std::size_t kMaxLeagueName = 32;  // printable ASCII, no blanks at the ends
inline constexpr std::size_t kMaxBoardName = 30;
inline constexpr std::size_t kMaxPlayerName = 40;  // the longest name the door stores
inline constexpr std::size_t kMaxStockText = 40;   // a company name or stock code
// A number or date field as the data files hold it (the longest number
// text the game writes has 23 bytes).
inline constexpr std::size_t kMaxValueText = 24;
inline constexpr std::size_t kMaxDayLine = 255;    // a line of the day file
inline constexpr std::int64_t kMaxCount = 999'999'999;  // league days and sequence numbers
inline constexpr int kRankingSize = 20;           // top investors across the league
inline constexpr int kMaxEventDays = 400;         // folds and splits carried back this many days

enum class PacketKind { kBoardReport, kMarket };

// What every packet starts with.
struct Header {
  PacketKind kind = PacketKind::kBoardReport;
  std::string league;        // the league's name
  int from = 0;              // board number; the host is board 0 as a sender
  int to = 0;                // board number; 0 for the host
  // The host's count of league days, from 1; a board report's is the day
  // of the last market it applied (0 before its first).
  std::int64_t leagueDay = 0;
  std::int64_t sequence = 0;       // rises with every packet the sender makes
  int version = kFormatVersion;    // of the packet's text, as read or to be written
  bool operator==(const Header&) const = default;
};

// One player of a board, as its last report gave it.
struct ReportedPlayer {
  std::string playerName;
  std::string cash;                                // number text as in trduser.dat
  std::string lastCallDate;
  std::array<std::string, data::kStockCount> holdings;
  float netWorth = 0;                              // at the board's prices when reported
  bool operator==(const ReportedPlayer&) const = default;
};

struct BoardReport {
  Header header;
  // The last market packet this board applied (0, 0: none yet).
  std::int64_t appliedDay = 0;
  std::int64_t appliedSequence = 0;
  // When the board made the report, by its own clock: "MM-DD-YYYY" and
  // "HH:MM" (both empty: not said, as in a version 1 report).
  std::string madeDate;
  std::string madeTime;
  std::vector<ReportedPlayer> players;             // at most data::kMaxPlayers
  std::array<double, data::kStockCount> sharesHeld{};   // the board's players' holdings together
  std::array<double, data::kStockCount> sharesIssued{}; // the allotment the board trades on
  // The failed purchases' price rises since the board applied its last
  // market packet, per stock (0.10 each), not yet reported to the host.
  std::array<double, data::kStockCount> priceRises{};
  bool operator==(const BoardReport&) const = default;
};

enum class EventKind { kFold, kSplit };

// A fold or split of a league day; a member applies those of the days it
// has not applied yet, oldest first.
struct StockEvent {
  std::int64_t leagueDay = 0;
  int stock = 0;  // 1 to 15
  EventKind kind = EventKind::kFold;
  bool operator==(const StockEvent&) const = default;
};

struct RankedInvestor {
  std::string playerName;
  int board = 0;
  float netWorth = 0;
  bool operator==(const RankedInvestor&) const = default;
};

struct BoardName {
  int board = 0;
  std::string name;
  bool operator==(const BoardName&) const = default;
};

// Why a board's players are missing from the league's ranking, or stand in
// it as an older report gave them.
enum class StandingKind {
  kNoReport,     // the board has sent no report yet
  kStale,        // its last report is from before the last market was traded
  kNotInMarket,  // it has applied no market packet yet (new, or joined again)
  kLeft,         // it is no longer a member
};

struct BoardStanding {
  int board = 0;
  StandingKind kind = StandingKind::kStale;
  std::string since;  // kStale: the date its last report was made ("" when not said)
  bool operator==(const BoardStanding&) const = default;
};

struct MarketPacket {
  Header header;
  // Every stock.dat field as the league's market holds it; a member keeps
  // its own sharesHeld and takes sharesIssued from `allotment`.
  data::StockTable stocks;
  // The nineteen day-file lines (market date, top story, index, stock to
  // watch, starting cash, news archive).
  data::DayFile day;
  // Oldest first, by day and then stock; a stock has at most one event a
  // day (a fold re-issues it below the split price). Only days within
  // kMaxEventDays of header.leagueDay.
  std::vector<StockEvent> events;
  std::array<double, data::kStockCount> allotment{};  // this board's sharesIssued
  std::vector<RankedInvestor> ranking;               // richest first, at most kRankingSize
  std::vector<BoardName> boards;                     // by board number, at most kMaxBoards
  // The boards whose players the ranking lacks or shows from an older
  // report, by board number, at most kMaxBoards; none in version 1.
  std::vector<BoardStanding> standings;
  bool operator==(const MarketPacket&) const = default;
};

// Why a name cannot be a league's (printable ASCII, 1 to kMaxLeagueName
// bytes, no blank at either end) or a board's (CP437 text, 1 to
// kMaxBoardName bytes), as one line; empty when it can.
std::string LeagueNameRefusal(std::string_view name);
std::string BoardNameRefusal(std::string_view name);
inline bool IsLeagueName(std::string_view name) { return LeagueNameRefusal(name).empty(); }

// The packet's text in its header's format version, signed with `key`; a
// version 1 packet cannot say what only version 2 holds (refused).
std::string BoardReportText(const BoardReport& report, const SecretKey& key);
std::string MarketPacketText(const MarketPacket& packet, const SecretKey& key);

// The header alone, read within bounds before the signature is checked (to
// find whose key checks it). Throws PacketError.
Header ReadHeader(const std::string& text);

// The header and where the body after it starts: read once, it serves
// every look at the packet that follows (whom it is for, whose key checks
// it, the whole read).
struct PacketHead {
  Header header;
  std::size_t bodyStart = 0;  // the byte after the header's lines
  int bodyLine = 0;           // the header's lines
  std::size_t textSize = 0;   // of the text it was read from
};
PacketHead ReadPacketHead(const std::string& text);

// Reads a whole packet and checks its signature with `key`. Throws
// PacketError for a packet over kMaxPacketBytes, of another kind, that does
// not parse within its bounds, or whose signature fails. Given `head`, as
// ReadPacketHead read it from this very text, the header is not read again.
BoardReport ReadBoardReport(const std::string& text, const PublicKey& key);
BoardReport ReadBoardReport(const std::string& text, const PacketHead& head,
                            const PublicKey& key);
MarketPacket ReadMarketPacket(const std::string& text, const PublicKey& key);
MarketPacket ReadMarketPacket(const std::string& text, const PacketHead& head,
                              const PublicKey& key);

// Why a packet with `header` is not for the receiver that takes packets of
// `kind` in the league `league` as board `board` (0: the host), as one
// line: another kind, another league, another receiver, or (to a member)
// a sender other than the host. Empty when it is for it; whether the
// sender is a member is the host's to judge.
std::string ReceiverRefusal(const Header& header, PacketKind kind, const std::string& league,
                            int board);

// The signature a packet's last line gives, its 128 hex digits as they
// stand; empty when the last line is no signature. Unchecked: what names
// the very packet that was checked and applied before.
std::string SignatureText(const std::string& text);

// The 8.3 file name a packet travels under: the kind letter (r, m), the
// board (the sender of a report, the receiver of a market packet) in two
// hex digits, the sender's sequence number in five (its last five; they
// come round after a million packets), ".twy": "r030002a.twy". Names of
// this pattern only (in either case) are taken from a mailer's inbound.
std::string PacketFileName(const Header& header);
bool IsPacketFileName(const std::string& name);
// Whether `name` is of that pattern and names a packet of `kind` for (a
// market packet) or from (a report) board `board`. One folder may hold
// every board's packets: each takes its own and leaves the others'.
bool NamesBoard(const std::string& name, PacketKind kind, int board);

}  // namespace league
