// Instructions: the two pages line by line, key lines highlighted.
#include "reports/instructions.h"

#include <gtest/gtest.h>

#include "tests/support/test_game.h"

namespace {

using testing_support::TestGame;

// Compares both pages in full, colours included, so any change of wording, blank line or highlight
// in the page arrays must be made here as well.
TEST(Instructions, TwoPagesEachOnAClearedScreenAndClosedByAPause) {
  // One empty answer for each of the two pauses.
  TestGame t({"", ""});
  reports::ShowInstructions(t.game);
  // Two cleared screens give three pages, because page 0 is what stood before the first clear.
  // ASSERT rather than EXPECT stops the test here on a wrong count, before the indexing below
  // could run past the end.
  ASSERT_EQ(t.door.pages().size(), 3u);
  // Describe puts the colours in front of each line: {0/7} for the inverse heading, {1} for the
  // blue text, and {1k} for lines with a highlighted key, which include the pause prompt.
  EXPECT_EQ(t.door.pages()[1].Describe(),
            (std::vector<std::string>{
                "{0/7}Instructions:",
                "{1}The BEST advice we can give you is---make a fortune",
                "",
                "{1k}[1] - This option will allow you to take a look at the stocks",
                "{1}      that you currently own and their total worth.  You will",
                "{1}      will also be briefed concerning the amount of cash that",
                "{1}      you have available with which to purchase stock.",
                "",
                "{1k}[2] - This option will prove useful in determining which stock",
                "{1}      you wish to own.  The stock performance for the past four",
                "{1}      days as well as today's value will be graphed for you on",
                "{1}      the screen.  Keep in mind that TWY is not simply a random",
                "{1}      number game.  Trends do in fact develop and should be",
                "{1}      monitored carefully.",
                "",
                "{1k}[3] - Who are the top investors?  This option will show you!",
                "",
                "{1k}[4] - Option 4 will let you find out who the top holders of a",
                "{1}      particular stock are.  This will be particularly valuable",
                "{1}      should stocks become scarce.  You will know who to deal",
                "{1}      with in E-Mail to free up some stock.",
                "",
                "{1k}Press [ENTER] to continue...<>",
            }));
  // The second page starts directly with [5], which shows that the heading is not repeated, and
  // its lines are still {1} although no colour is set again after the first page.
  EXPECT_EQ(t.door.pages()[2].Describe(),
            (std::vector<std::string>{
                "{1k}[5] - Our intrepid stock broker offers advice regarding the various",
                "{1}      stock trends.  Be advised that advice is cheap but the broker",
                "{1}      isn't!  Financial advice costs $50.00 per consult.",
                "",
                "{1k}[6] - Part of being a success in the stock market is understanding",
                "{1}      the trends.  This option displays the index for the past 4",
                "{1}      days as well as today's value.",
                "",
                "{1k}[7] - Every now and again, you will have to perform some calculations",
                "{1}      in order to make intelligent choices.  The RPN calculator will",
                "{1}      come in handy for that.  Only integer values may be entered and",
                "{1}      the result will be accurate to 2 decimal places.",
                "",
                "{1k}[8] - The top news story of the day as well as accurate stock",
                "{1}      quotes can be read here.  Pay particular attention to the",
                "{1}      news of the day.",
                "",
                "{1k}[9] - This option will let you do some purchasing and selling of",
                "{1}      stocks.  Be advised that your broker will take commission",
                "{1}      from each transaction that you make!",
                "",
                "{1k}[N] - This option allows you to check back for some old stories",
                "{1}      News of stock splits will be found here.",
                "",
                "{1k}Press [ENTER] to continue...<>",
            }));
}

// Checks the league page by its first and last line and its size rather than by its full text, so
// its wording can change freely between those two as long as the page still fits the screen.
TEST(Instructions, ABoardInALeagueHasAThirdPageOnTheLeague) {
  // Three pauses now, so three empty answers.
  TestGame t({"", "", ""});
  reports::ShowInstructions(t.game, true);
  ASSERT_EQ(t.door.pages().size(), 4u);
  // Texts gives the lines without colour marks, so the lengths measured below are true screen
  // widths.
  const auto page = t.door.pages()[3].Texts();
  EXPECT_EQ(page.front(), "[L] - This board is in a league: a group of boards whose callers all");
  EXPECT_EQ(page.back(), "Press [ENTER] to continue...");
  // The page's 13 lines and the pause prompt make 14 rows, well inside the limit of 24.
  EXPECT_LE(page.size(), 24u);
  // The line is added to the failure message so that an overlong one can be found at once.
  for (const std::string& line : page) EXPECT_LE(line.size(), 79u) << line;
  // Passing false must give the same three pages as the one-argument form, with only two pauses to
  // answer.
  TestGame lone({"", ""});
  reports::ShowInstructions(lone.game, false);
  EXPECT_EQ(lone.door.pages().size(), 3u);
}

}  // namespace
