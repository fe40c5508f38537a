// The stored form of unchanged fields (see stored_form.h).
#include "sysop/stored_form.h"

#include <optional>
#include <vector>

#include "data/data_files.h"
#include "sysop/file_scan.h"

namespace sysop {
namespace {

using Row = std::vector<ScannedItem>;

// The rows of a file as field reading takes them, `fields` to a row; the
// last row may be short.
std::vector<Row> StoredRows(FileScan& scan, int fields, int rows) {
  std::vector<Row> out;
  for (int r = 0; r < rows; ++r) {
    Row row;
    for (int f = 0; f < fields; ++f) {
      auto item = scan.Field();
      if (!item) return out;
      row.push_back(std::move(*item));
    }
    out.push_back(std::move(row));
  }
  return out;
}

// Gives each field that reads as stored its stored form. An empty field
// keeps no blanks: before a line end they would hide it.
template <class Fields>
void Restore(Fields fields, const Row& stored) {
  for (std::size_t f = 0; f < fields.size() && f < stored.size(); ++f)
    if (!stored[f].text.empty() && *fields[f] == stored[f].text)
      *fields[f] = stored[f].lead + stored[f].text;
}

template <class Fields>
bool ReadsAs(Fields fields, const Row& stored) {
  if (stored.size() != fields.size()) return false;
  for (std::size_t f = 0; f < fields.size(); ++f)
    if (*fields[f] != stored[f].text) return false;
  return true;
}

}  // namespace

void KeepStoredForm(data::StockTable& stocks, data::PlayerTable& players) {
  if (const auto content = ReadForScan(data::kStockFile)) {
    FileScan scan(*content);
    const auto rows = StoredRows(scan, data::kStockFields, data::kStockCount);
    for (std::size_t s = 0; s < rows.size(); ++s) Restore(stocks[s].Fields(), rows[s]);
  }
  if (const auto content = ReadForScan(data::kPlayerFile)) {
    FileScan scan(*content);
    if (!scan.Field()) return;  // the count, always written anew
    const auto rows = StoredRows(scan, data::kPlayerFields, data::kMaxPlayers);
    std::size_t next = 0;
    for (data::Player& player : players.rows) {
      std::size_t at = next;
      while (at < rows.size() && !ReadsAs(player.Fields(), rows[at])) ++at;
      if (at == rows.size()) continue;  // changed, or new
      Restore(player.Fields(), rows[at]);
      next = at + 1;
    }
  }
}

}  // namespace sysop
