// The write-back check of the data file targets: a table read from a file
// is written, read again and must come back equal, and writing it once more
// must give the same bytes.
#pragma once

#include <string>

#include "data/data_files.h"
#include "data/file_error.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/commit_file.h"

namespace fuzz {

// A table read back equals the one written: every field, as text.
inline bool Same(const data::DayFile& a, const data::DayFile& b) {
  for (int n = 0; n < data::kDayFileLines; ++n)
    if (*a.Lines()[n] != *b.Lines()[n]) return false;
  return true;
}
inline bool Same(const data::StockTable& a, const data::StockTable& b) {
  for (int s = 0; s < data::kStockCount; ++s)
    for (int f = 0; f < data::kStockFields; ++f)
      if (*a[s].Fields()[f] != *b[s].Fields()[f]) return false;
  return true;
}
inline bool Same(const data::PlayerTable& a, const data::PlayerTable& b) {
  if (a.playerCount != b.playerCount || a.rows.size() != b.rows.size()) return false;
  for (std::size_t r = 0; r < a.rows.size(); ++r)
    for (int f = 0; f < data::kPlayerFields; ++f)
      if (*a.rows[r].Fields()[f] != *b.rows[r].Fields()[f]) return false;
  return true;
}

template <class Table, class Write, class Read, class Same>
void RequireReadsBack(const Table& table, Write write, Read read, Same same) {
  const std::string again = ScratchPath("written-back");
  // What was read holds no separator, so the write must succeed.
  try {
    write(table, again);
  } catch (const data::FileError& error) {
    Require(false, std::string("a table read from a file could not be written: ") + error.what());
  }
  const std::string written = ReadFile(again);
  Table back;
  try {
    back = read(again);
  } catch (const data::FileError& error) {
    Require(false, std::string("a file the game wrote cannot be read: ") + error.what());
  }
  Require(same(table, back), "a file the game wrote reads back differently");
  write(back, again);
  Require(ReadFile(again) == written, "writing the table read back gives other bytes");
}

// Reads `input` as the file `name` with `read`; a refusal must be one line.
// Returns whether the read succeeded.
template <class Table, class Read>
bool ReadInput(std::string_view input, const char* name, Read read, Table& table) {
  const std::string path = ScratchPath(name);
  WriteFile(path, input);
  try {
    table = read(path);
    return true;
  } catch (const data::FileError& error) {
    RequireOneLine(error.what());
    Require(std::string(error.what()).find(path) != std::string::npos,
            std::string("refusal does not name the file: ") + error.what());
  }
  return false;
}

// The whole target of a data file the game writes: `input` read as the file
// `name` (a refusal must be one line); what is read passes `check` and is
// written as the game writes it (`text`, through the whole-change writer)
// and read back the Same.
template <class Table>
void RequireWrittenBack(std::string_view input, const char* name,
                        Table (*read_file)(const std::string&, data::FileSystem&),
                        std::string (*text)(const Table&, const std::string&),
                        void (*check)(const Table&) = nullptr) {
  const auto read = [read_file](const std::string& path) {
    return read_file(path, data::SystemFileSystem());
  };
  Table table;
  if (!ReadInput(input, name, read, table)) return;
  if (check) check(table);
  const auto write = [text](const Table& t, const std::string& path) {
    testing_support::CommitFile(path, text(t, path));
  };
  const auto same = [](const Table& a, const Table& b) { return Same(a, b); };
  RequireReadsBack(table, write, read, same);
}

}  // namespace fuzz
