// The default world a sysop installs and the small world the tests play in:
// both must load through the game's own readers and hold what the screens,
// the market day and the logon expect of them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "data/data_files.h"
#include "data/number_text.h"
#include "data/tables.h"

namespace {

using data::ValueOf;

// Checks data files in the source tree without playing a call. The EveryWorld tests run once for
// each of the two world folders, while the DefaultWorld and SmallWorld tests name their folder
// themselves. Files are parsed by the data readers and their text fields compared as numbers
// through ValueOf, or as raw text where the spelling counts; ReadBytes serves the checks on exact
// bytes. Nothing is written, so the tests don't depend on each other's order.
std::string WorldPath(const std::string& world, const std::string& file) {
  return std::string(TRADEWYN_SOURCE_DIR) + "/" + world + "/" + file;
}

// Binary mode keeps each CR LF as it stands in the file. A file that won't open fails the test
// here and reads as empty.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Matches the whole text as MM-DD-YYYY with month 01 to 12 and day 01 to 31. It doesn't know the
// length of months, so "02-31-2027" passes.
bool IsDateText(const std::string& text) {
  static const std::regex date(R"((0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-[0-9]{4})");
  return std::regex_match(text, date);
}

const char* const kDataFiles[] = {data::kStockFile, data::kPlayerFile, data::kDayFile,
                                  data::kNewsFile};

// The parameter is the world's folder, relative to the source folder.
class EveryWorld : public ::testing::TestWithParam<std::string> {
 protected:
  std::string Path(const char* file) const { return WorldPath(GetParam(), file); }
};

TEST_P(EveryWorld, FilesArePlainTextWithCarriageReturnLineFeedEnds) {
  for (const char* file : kDataFiles) {
    const std::string bytes = ReadBytes(Path(file));
    // Must stop the test: with fewer than two bytes, size() - 2 below would wrap round and substr
    // would throw.
    ASSERT_GE(bytes.size(), 2u) << file;
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << file;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == '\n') {
        // Together with the next branch this ties the two bytes into pairs: a line feed needs a
        // carriage return before it, and a carriage return a line feed after it.
        EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << file << " has a bare line feed at " << i;
      } else if (c == '\r') {
        EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << file << " at " << i;
      } else {
        // Printable ASCII only, so a tab (9) or an accented letter fails as well.
        EXPECT_TRUE(c >= 32 && c < 127) << file << " has byte " << int(c) << " at " << i;
      }
    }
  }
}

TEST_P(EveryWorld, StocksFitTheScreensAndAgreeWithThemselves) {
  const data::StockTable stocks = data::ReadStockFile(Path(data::kStockFile));
  std::set<std::string> codes;
  for (int s = 1; s <= data::kStockCount; ++s) {
    const data::Stock& stock = stocks.at(s - 1);
    SCOPED_TRACE("stock " + std::to_string(s) + " " + stock.companyName);
    EXPECT_FALSE(stock.companyName.empty());
    EXPECT_LE(stock.companyName.size(), 21u);
    EXPECT_TRUE(std::regex_match(stock.stockCode, std::regex("[A-Z]{3}"))) << stock.stockCode;
    codes.insert(stock.stockCode);

    const double issued = ValueOf(stock.sharesIssued);
    EXPECT_GT(issued, 0);
    EXPECT_EQ(issued, std::floor(issued));
    EXPECT_GE(ValueOf(stock.sharesHeld), 0);
    EXPECT_LE(ValueOf(stock.sharesHeld), issued);

    const double high = ValueOf(stock.highPrice);
    const double low = ValueOf(stock.lowPrice);
    // High and low must enclose today's price and the four before it, but needn't equal one of
    // them.
    for (const std::string* price : {&stock.price, &stock.price1DayAgo, &stock.price2DaysAgo,
                                     &stock.price3DaysAgo, &stock.price4DaysAgo}) {
      EXPECT_GT(ValueOf(*price), 0) << *price;
      EXPECT_LE(ValueOf(*price), high) << *price;
      EXPECT_GE(ValueOf(*price), low) << *price;
    }
    // As the market day leaves them: the change is today's move, the trend
    // a quarter of it.
    const double change = ValueOf(stock.price) - ValueOf(stock.price1DayAgo);
    // With a price of 41 after 40, dayChange is 1 and trend 0.25. The small tolerance is for
    // decimal fractions that a double can't hold exactly.
    EXPECT_NEAR(ValueOf(stock.dayChange), change, 1e-9);
    EXPECT_NEAR(ValueOf(stock.trend) * 4, ValueOf(stock.dayChange), 1e-9);
  }
  // The set drops duplicates, so two stocks sharing a code would leave 14.
  EXPECT_EQ(codes.size(), 15u) << "stock codes must be unique";
}

TEST_P(EveryWorld, DayFileHoldsADateTheIndexAndTheStartingCash) {
  const data::DayFile day = data::ReadDayFile(Path(data::kDayFile));
  const data::StockTable stocks = data::ReadStockFile(Path(data::kStockFile));
  EXPECT_TRUE(IsDateText(day.lastMarketDate)) << day.lastMarketDate;
  EXPECT_FALSE(day.topStory.empty());
  EXPECT_LE(day.topStory.size(), 79u);

  float sum = 0;
  for (const data::Stock& stock : stocks) sum += static_cast<float>(ValueOf(stock.price));
  // The index is the plain mean of the 15 prices: an index of 41 needs prices adding up to 615.
  // The sum is kept in float, and the tolerance covers its rounding.
  EXPECT_NEAR(ValueOf(day.indexToday), sum / 15, 1e-4);

  const double watch = ValueOf(day.watchStock);
  // A whole number from 0 to 15, so 0 is accepted beside the stock numbers.
  EXPECT_EQ(watch, std::floor(watch));
  EXPECT_GE(watch, 0);
  EXPECT_LE(watch, 15);
  EXPECT_GT(ValueOf(day.startingCash), 0);

  for (const std::string& line : day.newsArchive) {
    // Empty archive entries are allowed. Any other starts like "01-04-2027---", the date in its
    // first ten characters and the dashes in the next three.
    if (line.empty()) continue;
    EXPECT_TRUE(IsDateText(line.substr(0, 10))) << line;
    EXPECT_EQ(line.substr(10, 3), "---") << line;
  }
}

TEST_P(EveryWorld, NewsHasNinetyStoriesThatFitALine) {
  const data::NewsTable news = data::ReadNewsFile(Path(data::kNewsFile));
  int movesNoStock = 0;
  int withComma = 0;
  for (const data::NewsStory& story : news) {
    SCOPED_TRACE(story.storyText);
    EXPECT_FALSE(story.storyText.empty());
    EXPECT_LE(story.storyText.size(), 79u);
    EXPECT_LE(std::fabs(ValueOf(story.storyChange)), 12.0);
    const double s = ValueOf(story.storyStock);
    // A stock number outside 1 to 15 marks a story that moves nothing.
    if (s < 1 || s > 15) ++movesNoStock;
    if (story.storyText.find(',') != std::string::npos) ++withComma;
  }
  // Each world needs at least one story of each kind. The comma is looked for after reading, so it
  // also shows that the reader keeps commas inside a story's text.
  EXPECT_GT(movesNoStock, 0);
  EXPECT_GT(withComma, 0);
}

TEST_P(EveryWorld, SharesHeldAreTheSumOfThePlayersHoldings) {
  const data::StockTable stocks = data::ReadStockFile(Path(data::kStockFile));
  const data::PlayerTable players = data::ReadPlayerFile(Path(data::kPlayerFile));
  // The count on file must match the rows read before the rows are added up.
  ASSERT_EQ(players.rows.size(), static_cast<std::size_t>(players.playerCount));
  for (int s = 1; s <= data::kStockCount; ++s) {
    double held = 0;
    for (const data::Player& player : players.rows) held += ValueOf(player.holdings.at(s - 1));
    // Compared without a tolerance, since whole share counts add up exactly in a double. In a
    // world with no players each sharesHeld must be 0.
    EXPECT_EQ(held, ValueOf(stocks.at(s - 1).sharesHeld)) << "stock " << s;
  }
  for (const data::Player& player : players.rows) {
    EXPECT_FALSE(player.playerName.empty());
    EXPECT_TRUE(IsDateText(player.lastCallDate)) << player.lastCallDate;
  }
}

// Test names may hold only letters, digits and underscores, so the folder path with its slashes
// can't serve as one.
std::string WorldName(const ::testing::TestParamInfo<std::string>& world) {
  return world.param == "world" ? "Default" : "Small";
}

INSTANTIATE_TEST_SUITE_P(Worlds, EveryWorld,
                         ::testing::Values("world", "tests/fixtures/small"), WorldName);

// The default world is a new game waiting for its first caller.
TEST(DefaultWorld, IsAFreshGameThatMovesTheMarketOnTheFirstCall) {
  const std::string world = "world";
  // The whole player file is the count line, with no rows after it.
  EXPECT_EQ(ReadBytes(WorldPath(world, data::kPlayerFile)), "0\r\n");
  const data::PlayerTable players = data::ReadPlayerFile(WorldPath(world, data::kPlayerFile));
  EXPECT_EQ(players.playerCount, 0);
  EXPECT_TRUE(players.rows.empty());

  const data::DayFile day = data::ReadDayFile(WorldPath(world, data::kDayFile));
  EXPECT_EQ(day.lastMarketDate, "01-01-2026");
  // Compared as text, so the leading space counts too; ValueOf would hide a change in it.
  EXPECT_EQ(day.watchStock, " 0");
  EXPECT_EQ(ValueOf(day.startingCash), 5000);
  for (const std::string& line : day.newsArchive) EXPECT_EQ(line, "");

  for (const data::Stock& stock : data::ReadStockFile(WorldPath(world, data::kStockFile))) {
    EXPECT_EQ(stock.sharesHeld, "0") << stock.companyName;
  }
}

// Every stock of the default world has good and bad news, and a story that
// moves a stock names the company it moves.
TEST(DefaultWorld, EveryStockHasNewsBothWaysNamingTheCompany) {
  const data::StockTable stocks = data::ReadStockFile(WorldPath("world", data::kStockFile));
  const data::NewsTable news = data::ReadNewsFile(WorldPath("world", data::kNewsFile));
  std::array<int, data::kStockCount> rises{}, falls{};
  for (const data::NewsStory& story : news) {
    const double s = ValueOf(story.storyStock);
    // Has to come before the lookup: past this check the number less one is a valid index, 0 to
    // 14.
    if (s < 1 || s > 15) {
      EXPECT_EQ(ValueOf(story.storyChange), 0) << story.storyText;
      continue;
    }
    const data::Stock& stock = stocks.at(static_cast<int>(s) - 1);
    EXPECT_NE(story.storyText.find(stock.companyName), std::string::npos) << story.storyText;
    const double change = ValueOf(story.storyChange);
    // A change of 0 would be counted among the falls below, so it is failed here.
    EXPECT_NE(change, 0) << story.storyText;
    (change > 0 ? rises : falls).at(static_cast<int>(s) - 1)++;
  }
  for (int s = 1; s <= data::kStockCount; ++s) {
    EXPECT_GT(rises.at(s - 1), 0) << "stock " << s;
    EXPECT_GT(falls.at(s - 1), 0) << "stock " << s;
  }
}

// The small world's promises, which other tests rely on (see
// tests/fixtures/README.md).
TEST(SmallWorld, HoldsTheCasesTheTestsNeed) {
  const std::string world = "tests/fixtures/small";
  const data::DayFile day = data::ReadDayFile(WorldPath(world, data::kDayFile));
  EXPECT_EQ(day.lastMarketDate, "01-04-2027");
  EXPECT_EQ(day.startingCash, "5000");
  EXPECT_EQ(day.indexToday, " 41");
  EXPECT_EQ(day.index4DaysAgo, " 37");
  int empty = 0;
  // Adds 1 for each empty entry, as a bool counts as 0 or 1.
  for (const std::string& line : day.newsArchive) empty += line.empty();
  EXPECT_EQ(empty, 5);
  // The newest entry stands last and repeats the day's date and top story.
  EXPECT_EQ(day.newsArchive.back(), "01-04-2027---" + day.topStory);

  const data::StockTable stocks = data::ReadStockFile(WorldPath(world, data::kStockFile));
  EXPECT_EQ(stocks.at(0).price, "5");    // folds on story 1 whatever the draw
  EXPECT_EQ(stocks.at(14).price, "90");  // above 75: may split
  // Exactly the longest name that the stock test above lets through.
  EXPECT_EQ(stocks.at(13).companyName.size(), 21u);

  const data::PlayerTable players = data::ReadPlayerFile(WorldPath(world, data::kPlayerFile));
  ASSERT_EQ(players.playerCount, 2);
  EXPECT_EQ(players.rows.at(0).playerName, "Alice Smith");
  EXPECT_EQ(players.rows.at(1).playerName, "Bob Jones");
  // The first five bytes are the count with a space on either side and the line end, which the
  // parsed playerCount can't show.
  EXPECT_EQ(ReadBytes(WorldPath(world, data::kPlayerFile)).substr(0, 5), " 2 \r\n");
}

// Each story of the small world says what it does; the fields must agree.
TEST(SmallWorld, StoriesSayWhatTheyDo) {
  const data::NewsTable news =
      data::ReadNewsFile(WorldPath("tests/fixtures/small", data::kNewsFile));
  // A text such as "Story 7, a strike, moves stock 3 by -1.50" yields 7, 3 and -1.50. The sign and
  // both decimals are required.
  const std::regex moves(R"(Story (\d+),? .*moves stock (\d+) by ([+-]\d+\.\d\d))");
  const std::regex still(R"(Story (\d+) names .* and moves no stock)");
  for (int k = 1; k <= data::kNewsStories; ++k) {
    const data::NewsStory& story = news.at(k - 1);
    SCOPED_TRACE(story.storyText);
    std::smatch m;
    if (std::regex_match(story.storyText, m, moves)) {
      // The number in the text must be the story's place in the file, counted from 1.
      EXPECT_EQ(std::stoi(m[1]), k);
      EXPECT_EQ(ValueOf(story.storyStock), std::stoi(m[2]));
      EXPECT_EQ(ValueOf(story.storyChange), std::stod(m[3]));
    } else {
      // Stops the test when neither pattern fits, as m[1] would then be empty and stoi would
      // throw.
      ASSERT_TRUE(std::regex_match(story.storyText, m, still));
      EXPECT_EQ(std::stoi(m[1]), k);
      const double s = ValueOf(story.storyStock);
      EXPECT_TRUE(s < 1 || s > 15);
    }
  }
}

}  // namespace
