// The tables that mirror the data files in memory.
//
// Every value is text exactly as read from or to be written to the files;
// numbers are read through data::ValueOf at each use.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace data {

inline constexpr int kStockCount = 15;
inline constexpr int kMaxPlayers = 100;
inline constexpr int kStockFields = 13;
inline constexpr int kPlayerFields = 18;
inline constexpr int kDayFileLines = 19;
inline constexpr int kArchiveLines = 10;
inline constexpr int kNewsStories = 90;

// One stock; the members are in field order, which is also the order on disk.
struct Stock {
  std::string companyName;
  std::string stockCode;
  std::string sharesIssued;
  std::string sharesHeld;
  std::string highPrice;
  std::string lowPrice;
  std::string dayChange;
  std::string trend;
  std::string price;
  std::string price1DayAgo;
  std::string price2DaysAgo;
  std::string price3DaysAgo;
  std::string price4DaysAgo;

  // The thirteen fields in field order.
  std::array<std::string*, kStockFields> Fields();
  std::array<const std::string*, kStockFields> Fields() const;
  bool operator==(const Stock&) const = default;
};

// Stocks 1 to 15 are elements 0 to 14: use StockTable::at(s - 1) or Stock(s).
using StockTable = std::array<Stock, kStockCount>;

struct Player {
  std::string playerName;
  std::string cash;
  std::string lastCallDate;
  std::array<std::string, kStockCount> holdings;  // stock s is holdings[s - 1]

  std::array<std::string*, kPlayerFields> Fields();
  std::array<const std::string*, kPlayerFields> Fields() const;
  bool operator==(const Player&) const = default;
};

// Rows 1 to playerCount are rows[0] to rows[playerCount - 1].
struct PlayerTable {
  int playerCount = 0;
  std::vector<Player> rows;
};

struct DayFile {
  std::string lastMarketDate;
  std::string topStory;
  std::string indexToday;
  std::string index1DayAgo;
  std::string index2DaysAgo;
  std::string index3DaysAgo;
  std::string index4DaysAgo;
  std::string watchStock;
  std::string startingCash;
  std::array<std::string, kArchiveLines> newsArchive;  // oldest first

  std::array<std::string*, kDayFileLines> Lines();
  std::array<const std::string*, kDayFileLines> Lines() const;
  bool operator==(const DayFile&) const = default;
};

struct NewsStory {
  std::string storyText;
  std::string storyStock;
  std::string storyChange;
};

using NewsTable = std::array<NewsStory, kNewsStories>;

}  // namespace data
