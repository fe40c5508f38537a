// One call of each program on the small world, on a day without a market
// move, that visits today's news, the archive, the top holders, a price
// graph with its list, the index graph and the instructions, and reads
// each screen as the caller sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/e2e/harness.h"

namespace {

std::vector<std::string> RowsOf(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

// The rows of the first screen that shows `text`; empty when none does.
std::vector<std::string> ScreenWith(const std::vector<std::string>& screens,
                                    const std::string& text) {
  for (const std::string& s : screens)
    if (s.find(text) != std::string::npos) return RowsOf(s);
  return {};
}

bool Has(const std::vector<std::string>& rows, const std::string& row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

std::string Times(const std::string& utf8_char, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += utf8_char;
  return out;
}

class ReportsCall : public ::testing::TestWithParam<const char*> {};

TEST_P(ReportsCall, EveryReportScreenShowsWhatTheWorldHolds) {
  e2e::WorldCopy world("small");
  e2e::Run run = e2e::RunIn(world, {"-l", "Alice Smith", "--utf8"}, GetParam());
  run.date = "2027-01-04 10:00:00";  // the world's market date: no market day
  const std::string keys =
      "\n\n\n\n"           // title, welcome back, top investors, one spare Enter
      "8\n\n"              // today's news
      "n\n\n"              // news archives
      "4\n0\n3\n10\n\n"    // holders of stock 3 above 10 shares, after a refused 0
      "2\nL\n\nabc\n15\n\n"  // the list, a refused answer, then stock 15
      "6\n\n"              // financial trends
      "i\n\n\n"            // two pages of instructions
      "x\n";
  const e2e::Result result = e2e::RunPiped(run, keys);
  ASSERT_FALSE(result.timed_out) << result.output;
  EXPECT_EQ(result.status, 0) << result.errors;
  // Tall screens, so that no page scrolls its first rows away.
  const std::vector<std::string> screens = e2e::Screens(result.output, 40, 80);

  const auto news = ScreenWith(screens, "From the wires today...");
  EXPECT_TRUE(Has(news, "Story 4 moves stock 4 by -4.00"));
  EXPECT_TRUE(Has(news, "On the markets the index is:  41.00"));
  EXPECT_TRUE(Has(news, "Change from yesterday is:  1.00"));
  EXPECT_TRUE(Has(news, "Individual stocks read:               Ask        HI         LO        CHG"));
  EXPECT_TRUE(Has(news, "Alpha Mines ALP                       5.00     10.00       1.00       1.00"));
  EXPECT_TRUE(Has(news, "November Film Studios NOV            70.00     75.00      65.00       1.00"));

  const auto archive = ScreenWith(screens, "TRADEWYN:  News Archives");
  ASSERT_GE(archive.size(), 22u);
  EXPECT_EQ(archive[0], "TRADEWYN:  News Archives");
  EXPECT_EQ(archive[2], "");  // five empty archive lines first
  EXPECT_EQ(archive[12], "12-31-2026---");
  EXPECT_EQ(archive[13], "Story 1 moves stock 1 by -12.00");
  EXPECT_EQ(archive[20], "01-04-2027---");
  EXPECT_EQ(archive[21], "Story 4 moves stock 4 by -4.00");

  const auto holders = ScreenWith(screens, "Searching for top holders of");
  EXPECT_EQ(std::count_if(holders.begin(), holders.end(),
                          [](const std::string& r) {
                            return r.rfind("Searching for holders of what stock", 0) == 0;
                          }),
            2);
  EXPECT_TRUE(Has(holders, "Searching for top holders of Charlie Software"));
  EXPECT_TRUE(Has(holders, "The following users hold more than  10 stocks."));
  EXPECT_TRUE(Has(holders, "Alice Smith...holds...50 stocks."));
  EXPECT_FALSE(Has(holders, "Bob Jones...holds...10 stocks."));  // exactly the threshold
  EXPECT_TRUE(Has(holders, "End of search..."));

  const auto list = ScreenWith(screens, "[15]  Oscar Motors");
  EXPECT_TRUE(Has(list, "[ 1]  Alpha Mines"));
  const auto graph = ScreenWith(screens, "Graph for:  Oscar Motors");
  EXPECT_TRUE(Has(graph, "           ----------"));
  EXPECT_TRUE(Has(graph, "4 Days Ago║" + Times("░", 52) + "86.00"));
  EXPECT_TRUE(Has(graph, "Today-----║" + Times("▒", 54) + "90.00"));
  EXPECT_TRUE(Has(graph, "          ╚" + Times("═", 60)));
  EXPECT_TRUE(Has(graph, "           0" + std::string(56, ' ') + "100"));

  const auto trends = ScreenWith(screens, "Graph of Stock Index");
  EXPECT_TRUE(Has(trends, "           Graph of Stock Index"));
  EXPECT_TRUE(Has(trends, "4 Days Ago║" + Times("░", 22) + "37.00"));
  EXPECT_TRUE(Has(trends, "Today-----║" + Times("▒", 25) + "41.00"));

  const auto page1 = ScreenWith(screens, "Instructions:");
  EXPECT_TRUE(Has(page1, "The BEST advice we can give you is---make a fortune"));
  EXPECT_TRUE(Has(page1, "[4] - Option 4 will let you find out who the top holders of a"));
  const auto page2 = ScreenWith(screens, "[5] - Our intrepid stock broker");
  EXPECT_TRUE(Has(page2, "      News of stock splits will be found here."));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ReportsCall,
                         ::testing::Values(e2e::kProgram5, e2e::kProgram6),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.index == 0 ? "tradewyn5" : "tradewyn6");
                         });

}  // namespace
