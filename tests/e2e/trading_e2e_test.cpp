// A whole call of each program that trades: purchases, a sale, a failed
// order, the calculator from both menus and paid advice, then the exit; the
// data files must hold exactly what the call did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

// Every text appears, in this order, somewhere in the screens shown.
void ExpectInOrder(const std::vector<std::string>& screens, const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& s : screens) all += s + "\n";
  std::size_t at = 0;
  for (const std::string& text : texts) {
    std::size_t found = all.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << text << "\n"
                                        << all;
    at = found + text.size();
  }
}

class TradingCall : public ::testing::TestWithParam<const char*> {};

TEST_P(TradingCall, TradesCalculatesBuysAdviceAndLeavesItAllInTheFiles) {
  e2e::WorldCopy world("small");
  // The market date is today's, so no market day moves the prices.
  std::vector<std::string> day = world.Lines("dayfile.dat");
  ASSERT_EQ(day.size(), 19u);
  day[0] = "01-05-2027";
  std::string day_text;
  for (const std::string& line : day) day_text += line + "\r\n";
  world.Write("dayfile.dat", day_text);

  e2e::Run run = e2e::RunIn(world, {"-l", "Carol King", "--utf8"}, GetParam());
  const std::string keys =
      "\n\n\n\n"                // title, welcome, dividend or top investors; spares redraw the menu
      "1\n\n"                   // financial position
      "9\n\n"                   // trading desk, its financial position
      "1\n2\n10\n\n"            // buy 10 Bravo Rail at 10
      "1\n1\n2.5\n\n"           // buy 2.5 Alpha Mines at 5
      "2\n2\n4\n\n"             // sell 4 Bravo Rail
      "1\n4\n20000\n\n"         // more Delta Oil than there is: the price rises
      "3\n12\n5\n+\nq\n\n"      // calculator from the trading menu
      "4\n"                     // back to the main menu
      "7\n7\n2\n/\nq\n\n"       // calculator from the main menu
      "5\n\n"                   // advice
      "x\n";
  const e2e::Result result = e2e::RunPiped(run, keys);
  ASSERT_FALSE(result.timed_out) << result.output;
  EXPECT_EQ(result.status, 0) << result.errors;

  ExpectInOrder(e2e::Screens(result.output, 60), {
                    "Financial Position for:  Carol King.",
                    "Your current networth is:  $5 000.00",
                    "TRADEWYN:  Trading Menu",
                    "[ 2]   BRV" + std::string(15, ' ') + " 10000",
                    "You can purchase up to  476 stocks.",
                    "The cost would be...$100.00",
                    "The commission is...$5.00",
                    "For a total cost....$105.00",
                    "Transaction completed...",
                    "The commission is...$0.63",  // 0.625 goes up
                    "For a total cost....$13.13",
                    "[ 2]   BRV" + std::string(17, ' ') + "10",
                    "You currently have 10 stocks.",
                    "For a net transaction...$38.00",
                    "Transaction completed...",
                    "Sorry...there are not enough stock available for that transaction...",
                    "Functions available...",
                    "│►17.00",
                    "End of Calculator Mode.",
                    "TRADEWYN:  Main Menu",
                    "│►3.50",
                    "End of Calculator Mode.",
                    "Dialing your broker",
                    "Ringing...",
                    "Hello:  Carol",
                    "The stock that I am keeping MY eye on is...Bravo Rail",
                    "Recording changes...",
                });

  std::string carol;
  for (const std::string& line : world.Lines("trduser.dat"))
    if (line.rfind("Carol King,", 0) == 0) carol = line;
  const std::vector<std::string> row = e2e::Fields(carol);
  ASSERT_EQ(row.size(), 18u) << world.Read("trduser.dat");
  // 5000 - 105 - 13.125 + 38 - 50, as number text.
  EXPECT_EQ(row[1], " 4869.875");
  EXPECT_EQ(row[3], "2.5");
  EXPECT_EQ(row[4], "6");
  for (std::size_t f = 5; f < row.size(); ++f) EXPECT_EQ(row[f], "0") << f;

  const std::vector<std::string> stocks = world.Lines("stock.dat");
  ASSERT_EQ(stocks.size(), 15u);
  EXPECT_EQ(e2e::Fields(stocks[0])[3], "102.5");  // Alpha Mines held: 100 + 2.5
  EXPECT_EQ(e2e::Fields(stocks[1])[3], "6");      // Bravo Rail held: 10 - 4
  EXPECT_EQ(e2e::Fields(stocks[1])[8], "10");     // a sale leaves the price alone
  EXPECT_EQ(e2e::Fields(stocks[3])[3], "0");
  EXPECT_EQ(e2e::Fields(stocks[3])[8], " 20.10000000149012");  // + the single-precision 0.1
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, TradingCall,
                         ::testing::Values(e2e::kProgram5, e2e::kProgram6),
                         [](const auto& param) {
                           return std::string(param.index == 0 ? "tradewyn5" : "tradewyn6");
                         });

}  // namespace
