// Top stock holders: the two questions, the strict "more than" test and the
// lines of the list.
#include "reports/top_holders.h"

#include <gtest/gtest.h>

#include "tests/support/test_game.h"

namespace {

using testing_support::TestGame;

const std::string kStockPrompt = "Searching for holders of what stock [1..15] ";
const std::string kThresholdPrompt = "Enter the minimum number of stocks held:  ";

// Players holding the given texts of stock 3, in row order; the third is
// the caller.
void AddHolders(TestGame& t, const std::vector<std::pair<std::string, std::string>>& rows) {
  // Holdings are indexed from 0, so index 2 is stock 3.
  for (const auto& [name, held] : rows) t.AddCaller(name, "1000").holdings[2] = held;
  // The caller is the third row, so the list must have at least three entries; at(2) throws on a
  // shorter one.
  t.game.callerRow = 3;
  t.game.callerName = rows.at(2).first;
}

// Chosen to sit on the edges: 2, 2.5 and 2.6 lie close together, 100000 equals the highest
// threshold allowed and 100001 is just above it. The texts "abc" and "" are never listed, even for
// a threshold of 1.
const std::vector<std::pair<std::string, std::string>> kHolders = {
    {"Ann Lee", "1"},        {"Bob Ray", "2"},   {"Jane Doe", " 3"},  {"Cy Moe", "2.5"},
    {"Dee Fox", "2.6"},      {"Eve Gil", "abc"}, {"Fay Hu", "100000"}, {"Gus Ike", "100001"},
    {"Hal Jo", "50"},        {"Ida Kay", ""},
};

TEST(TopHolders, ListsHoldersAboveTheThresholdInTableOrder) {
  TestGame t({"3", "50", ""});
  AddHolders(t, kHolders);
  reports::ShowTopHolders(t.game);
  EXPECT_EQ(t.door.pages().size(), 2u);
  // Hal Jo holds exactly 50 and is missing from the list. The heading has two blanks before 50
  // because the number text brings a leading blank of its own.
  EXPECT_EQ(t.door.LastPage().Describe(),
            (std::vector<std::string>{
                "{7k}" + kStockPrompt + "<3>",
                "",
                "{7}Searching for top holders of Company 3",
                "",
                "{1}" + kThresholdPrompt + "<50>",
                "",
                "{7}The following users hold more than  50 stocks.",
                "{7}Fay Hu...holds...100000 stocks.",
                "{7}Gus Ike...holds...100001 stocks.",
                "",
                "{4}End of search...",
                "{1k}Press [ENTER] to continue...<>",
            }));
}

// The names listed for a threshold answer: strictly more than it.
TEST(TopHolders, ThresholdIsStrictAndShowsAsItsNumberText) {
  struct Case {
    std::string answer, shown;
    std::vector<std::string> listed;
  };
  // With 2.50 the holder of 2.5 drops out and the holder of 2.6 stays. The answer 100000 leaves
  // only the holder of 100001, and " 1 0 0 " is read as 100.
  const Case cases[] = {
      {"1", " 1", {"Bob Ray", "Jane Doe", "Cy Moe", "Dee Fox", "Fay Hu", "Gus Ike", "Hal Jo"}},
      {"2.50", " 2.5", {"Jane Doe", "Dee Fox", "Fay Hu", "Gus Ike", "Hal Jo"}},
      {"3", " 3", {"Fay Hu", "Gus Ike", "Hal Jo"}},
      {"100000", " 100000", {"Gus Ike"}},
      {" 1 0 0 ", " 100", {"Fay Hu", "Gus Ike"}},
  };
  for (const Case& c : cases) {
    TestGame t({"3", c.answer, ""});
    AddHolders(t, kHolders);
    reports::ShowTopHolders(t.game);
    const std::vector<std::string> texts = t.door.LastPage().Texts();
    EXPECT_EQ(texts.at(6), "The following users hold more than " + c.shown + " stocks.");
    std::vector<std::string> listed;
    for (std::size_t i = 7; i + 3 < texts.size(); ++i)
      listed.push_back(texts[i].substr(0, texts[i].find("...")));
    EXPECT_EQ(listed, c.listed) << c.answer;
  }
}

TEST(TopHolders, HoldingShowsAsStored) {
  TestGame t({"3", "2", ""});
  AddHolders(t, kHolders);
  reports::ShowTopHolders(t.game);
  // The third blank-separated part keeps the stored text " 3", blank included, while the
  // comparison uses its value.
  EXPECT_EQ(t.door.LastPage().Texts().at(7), "Jane Doe...holds... 3 stocks.");
}

TEST(TopHolders, NobodyQualifyingShowsHeadingThenEndOfSearch) {
  TestGame t({"5", "1", ""});
  AddHolders(t, kHolders);  // nobody holds stock 5
  reports::ShowTopHolders(t.game);
  const std::vector<std::string> texts = t.door.LastPage().Texts();
  // Seven lines up to the heading, then the blank, the end message and the pause make ten.
  ASSERT_EQ(texts.size(), 10u);
  EXPECT_EQ(texts[6], "The following users hold more than  1 stocks.");
  EXPECT_EQ(texts[7], "");
  EXPECT_EQ(texts[8], "End of search...");
}

TEST(TopHolders, NoPlayersAtAll) {
  TestGame t({"1", "1", ""});
  reports::ShowTopHolders(t.game);
  EXPECT_EQ(t.door.LastPage().Texts().at(8), "End of search...");
}

// The one rounded number picks both the name and the holdings searched.
TEST(TopHolders, StockAnswerIsRoundedToTheNearestStock) {
  struct Case {
    std::string answer;
    int stock;
  };
  const Case cases[] = {{"2.6", 3}, {"2.5", 3}, {"2.4", 2}, {"1", 1},  {"15", 15},
                        {"14.5", 15}, {"0.9999999999", 1}, {"15.0000001", 15}};
  for (const Case& c : cases) {
    TestGame t({c.answer, "1", ""});
    t.AddCaller("Jane Doe", "1000").holdings[c.stock - 1] = "7";
    reports::ShowTopHolders(t.game);
    const std::vector<std::string> texts = t.door.LastPage().Texts();
    EXPECT_EQ(texts.at(2), "Searching for top holders of Company " + std::to_string(c.stock))
        << c.answer;
    EXPECT_EQ(texts.at(7), "Jane Doe...holds...7 stocks.") << c.answer;
  }
}

// Answers a caller can type that name no stock, or no allowed threshold.
const std::vector<std::string> kBadAnswers = {
    "", "abc", "-3", "0", "1e40", std::string(80, '9'), "nan", "inf", "-1e40", "1e-40"};

TEST(TopHolders, BadStockAnswersAskTheSameQuestionAgainBelow) {
  std::vector<std::string> bad = kBadAnswers;
  // These are bad only as stock answers. There is no list to ask for here, so "L" is refused too.
  for (const char* extra : {"16", "15.5", "0.6", "L", "list"}) bad.push_back(extra);
  for (const std::string& answer : bad) {
    TestGame t({answer, "3", "1", ""});
    AddHolders(t, kHolders);
    reports::ShowTopHolders(t.game);
    EXPECT_EQ(t.door.pages().size(), 2u) << answer;  // the screen is not cleared
    const std::vector<std::string> lines = t.door.LastPage().Describe();
    EXPECT_EQ(lines.at(0), "{7k}" + kStockPrompt + "<" + answer + ">");
    EXPECT_EQ(lines.at(1), "{7k}" + kStockPrompt + "<3>") << answer;
    EXPECT_EQ(lines.at(3), "{7}Searching for top holders of Company 3") << answer;
  }
}

TEST(TopHolders, BadThresholdAnswersAskTheSameQuestionAgainBelow) {
  std::vector<std::string> bad = kBadAnswers;
  // In single precision 100000.01 becomes about 100000.008, still above the limit, so it is
  // refused.
  for (const char* extra : {"0.5", "0.99", "100000.01", "100001"}) bad.push_back(extra);
  for (const std::string& answer : bad) {
    TestGame t({"3", answer, "2.6", ""});
    AddHolders(t, kHolders);
    reports::ShowTopHolders(t.game);
    const std::vector<std::string> lines = t.door.LastPage().Describe();
    EXPECT_EQ(lines.at(4), "{1}" + kThresholdPrompt + "<" + answer + ">");
    EXPECT_EQ(lines.at(5), "{1}" + kThresholdPrompt + "<2.6>") << answer;
    EXPECT_EQ(lines.at(7), "{7}The following users hold more than  2.6 stocks.") << answer;
  }
}

}  // namespace
