// Field-order views of the table rows, for the file readers and writers.
#include "data/tables.h"

namespace data {
namespace {

// Presents each table row as an array of pointers to its strings, so that code can walk the fields
// by position. The const and non-const methods share one template per row type, which keeps their
// orders identical. The pointers lead into the row itself and hold only while it stays in place.
template <class Row, class Field>
std::array<Field*, kStockFields> StockFields(Row& row) {
  // All entries have the same type, so two swapped ones would still compile and would exchange
  // columns on disk.
  return {&row.companyName,   &row.stockCode,     &row.sharesIssued, &row.sharesHeld,
          &row.highPrice,     &row.lowPrice,      &row.dayChange,    &row.trend,
          &row.price,         &row.price1DayAgo,  &row.price2DaysAgo, &row.price3DaysAgo,
          &row.price4DaysAgo};
}

template <class Row, class Field>
std::array<Field*, kPlayerFields> PlayerFields(Row& row) {
  std::array<Field*, kPlayerFields> fields{};
  fields[0] = &row.playerName;
  fields[1] = &row.cash;
  fields[2] = &row.lastCallDate;
  // Holdings follow the three leading fields: 3 + 15 gives the 18 slots, and the last stock lands
  // in fields[17].
  for (int s = 0; s < kStockCount; ++s) fields[3 + s] = &row.holdings[s];
  return fields;
}

template <class Day, class Line>
std::array<Line*, kDayFileLines> DayLines(Day& day) {
  std::array<Line*, kDayFileLines> lines{};
  Line* head[] = {&day.lastMarketDate, &day.topStory,      &day.indexToday,
                  &day.index1DayAgo,   &day.index2DaysAgo, &day.index3DaysAgo,
                  &day.index4DaysAgo,  &day.watchStock,    &day.startingCash};
  // Nine head lines and ten archive lines fill the 19 slots exactly; a line added to either needs
  // kDayFileLines raised too.
  int n = 0;
  for (Line* line : head) lines[n++] = line;
  for (Line& line : day.newsArchive) lines[n++] = &line;
  return lines;
}

}  // namespace

std::array<std::string*, kStockFields> Stock::Fields() {
  return StockFields<Stock, std::string>(*this);
}

std::array<const std::string*, kStockFields> Stock::Fields() const {
  return StockFields<const Stock, const std::string>(*this);
}

std::array<std::string*, kPlayerFields> Player::Fields() {
  return PlayerFields<Player, std::string>(*this);
}

std::array<const std::string*, kPlayerFields> Player::Fields() const {
  return PlayerFields<const Player, const std::string>(*this);
}

std::array<std::string*, kDayFileLines> DayFile::Lines() {
  return DayLines<DayFile, std::string>(*this);
}

std::array<const std::string*, kDayFileLines> DayFile::Lines() const {
  return DayLines<const DayFile, const std::string>(*this);
}

}  // namespace data
