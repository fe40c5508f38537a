// Reading and writing the four data files.
//
// Readers follow the game's two reading rules (field reading and line
// reading) and raise a flow::Failure when a file is missing (code 53) or ends
// before all its items are read. Writers replace a file whole or not at all:
// the new content goes to a temporary file beside it, is flushed to disk and
// renamed over the old one, so a failed write leaves the old file intact.
#pragma once

#include <string>

#include "data/tables.h"

namespace data {

inline constexpr const char* kStockFile = "stock.dat";
inline constexpr const char* kPlayerFile = "trduser.dat";
inline constexpr const char* kDayFile = "dayfile.dat";
inline constexpr const char* kNewsFile = "news.dat";

// Field reading of 15 x 13 fields.
StockTable ReadStockFile(const std::string& path = kStockFile);
// playerCount, then playerCount x 18 fields. A count below 0, above 100 or
// not a whole number is refused with a failure and a clear message.
PlayerTable ReadPlayerFile(const std::string& path = kPlayerFile);
// Nineteen lines by line reading.
DayFile ReadDayFile(const std::string& path = kDayFile);
// Ninety stories: a line, then two fields.
NewsTable ReadNewsFile(const std::string& path = kNewsFile);

// Fifteen lines of thirteen comma-separated fields, CRLF line ends.
void WriteStockFile(const StockTable& stocks, const std::string& path = kStockFile);
// The count as single-precision number text and one blank, then one row per
// player; at most 100 rows.
void WritePlayerFile(const PlayerTable& players, const std::string& path = kPlayerFile);
// The nineteen lines exactly as held.
void WriteDayFile(const DayFile& day, const std::string& path = kDayFile);

}  // namespace data
