// Reading and writing the four data files.
//
// Readers follow the game's two reading rules. Field reading skips blanks
// (spaces, tabs) and line ends, then takes everything up to the next comma or
// line end, which is consumed; blanks inside and at the end stay. Line
// reading takes a whole line unchanged. CR LF, a lone CR and a lone LF are
// each one line end; a DOS end-of-file mark (Ctrl-Z) ends the text.
//
// Readers make their calls through a data::FileSystem (the real one unless
// told) and raise data::FileError: kMissing for a missing file, kNoPermission
// when reading is not permitted, kEndsEarly when the file ends before all
// its items are read, kBadContent for a file that is no plain file, is larger
// than any world can be (1 MiB) or holds a NUL byte, for a player count the
// game cannot use and for any other read error. The message is one line that
// names the file and says what to do.
//
// The text producers give a file's new content for a change, which the
// whole-change writer (data/file_change.h) writes. A value holding a comma
// or line end, which the layout cannot store, is refused with kCannotWrite:
// such a file is never written. Every write failure is kCannotWrite.
#pragma once

#include <string>

#include "data/file_system.h"
#include "data/tables.h"

namespace data {

inline constexpr const char* kStockFile = "stock.dat";
inline constexpr const char* kPlayerFile = "trduser.dat";
inline constexpr const char* kDayFile = "dayfile.dat";
inline constexpr const char* kNewsFile = "news.dat";
// A league member's league state; written only in a change of the tables.
inline constexpr const char* kLeagueFile = "league.dat";

// Refuses, as the readers do (kBadContent), a file at `path` that is no plain
// file (a folder, device, named pipe; a link is followed) or is larger than
// any world can be. Reads nothing; a missing or unreadable file is left to
// the reader.
void CheckDataFile(const std::string& path, FileSystem& fs = SystemFileSystem());

// Field reading of 15 x 13 fields.
StockTable ReadStockFile(const std::string& path = kStockFile, FileSystem& fs = SystemFileSystem());
// playerCount, then playerCount x 18 fields. A count below 0, above 100,
// not a whole number, or a first field that does not start with a number at
// all (a damaged first line must not read as an empty game) is refused.
PlayerTable ReadPlayerFile(const std::string& path = kPlayerFile,
                           FileSystem& fs = SystemFileSystem());
// Nineteen lines by line reading.
DayFile ReadDayFile(const std::string& path = kDayFile, FileSystem& fs = SystemFileSystem());

// A data file's bytes as they stand, with the readers' refusals of a file
// that is no plain file or is too large; the three readers below take them
// apart as the readers above do (`path` names the file in their messages).
std::string ReadDataFileBytes(const std::string& path, FileSystem& fs = SystemFileSystem());
StockTable StockTableOf(std::string bytes, const std::string& path = kStockFile);
PlayerTable PlayerTableOf(std::string bytes, const std::string& path = kPlayerFile);
DayFile DayFileOf(std::string bytes, const std::string& path = kDayFile);
// Ninety stories: a line, then two fields.
NewsTable ReadNewsFile(const std::string& path = kNewsFile, FileSystem& fs = SystemFileSystem());

// Fifteen lines of thirteen comma-separated fields, CRLF line ends. A row
// whose last field is empty (or only blanks) ends in an extra comma, so that
// field reading ends that field there instead of taking the next line's first
// field for it; this holds for the player file's rows too.
std::string StockFileText(const StockTable& stocks, const std::string& path = kStockFile);
// The count as single-precision number text and one blank, then one row per
// player: playerCount rows, but never more than the rows held or 100.
std::string PlayerFileText(const PlayerTable& players, const std::string& path = kPlayerFile);
// The nineteen lines exactly as held.
std::string DayFileText(const DayFile& day, const std::string& path = kDayFile);

}  // namespace data
