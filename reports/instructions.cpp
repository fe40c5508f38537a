// Instructions: the game's own help, two pages that fit a 24-row screen,
// and a third on a board in a league.
#include "reports/instructions.h"

#include <string_view>

#include "game/game.h"

namespace reports {
namespace {

// With the three heading lines above these 19 and the pause line below, the first page takes 23
// rows, so there is room for one more line on a 24-row screen.
constexpr std::string_view kPage1[] = {
    "[1] - This option will allow you to take a look at the stocks",
    "      that you currently own and their total worth.  You will",
    "      will also be briefed concerning the amount of cash that",
    "      you have available with which to purchase stock.",
    "",
    "[2] - This option will prove useful in determining which stock",
    "      you wish to own.  The stock performance for the past four",
    "      days as well as today's value will be graphed for you on",
    "      the screen.  Keep in mind that TWY is not simply a random",
    "      number game.  Trends do in fact develop and should be",
    "      monitored carefully.",
    "",
    "[3] - Who are the top investors?  This option will show you!",
    "",
    "[4] - Option 4 will let you find out who the top holders of a",
    "      particular stock are.  This will be particularly valuable",
    "      should stocks become scarce.  You will know who to deal",
    "      with in E-Mail to free up some stock.",
    "",
};

// This page has no heading, so its first line stands at the top of the screen. The consulting fee
// and the two decimal places are plain text: a change to either option has to be repeated here by
// hand, and again in the test, which compares every line.
constexpr std::string_view kPage2[] = {
    "[5] - Our intrepid stock broker offers advice regarding the various",
    "      stock trends.  Be advised that advice is cheap but the broker",
    "      isn't!  Financial advice costs $50.00 per consult.",
    "",
    "[6] - Part of being a success in the stock market is understanding",
    "      the trends.  This option displays the index for the past 4",
    "      days as well as today's value.",
    "",
    "[7] - Every now and again, you will have to perform some calculations",
    "      in order to make intelligent choices.  The RPN calculator will",
    "      come in handy for that.  Only integer values may be entered and",
    "      the result will be accurate to 2 decimal places.",
    "",
    "[8] - The top news story of the day as well as accurate stock",
    "      quotes can be read here.  Pay particular attention to the",
    "      news of the day.",
    "",
    "[9] - This option will let you do some purchasing and selling of",
    "      stocks.  Be advised that your broker will take commission",
    "      from each transaction that you make!",
    "",
    "[N] - This option allows you to check back for some old stories",
    "      News of stock splits will be found here.",
    "",
};

// The second paragraph belongs to the same [L] entry. It opens with blanks, so it prints as
// ordinary text and only the first line gets the key highlight.
constexpr std::string_view kLeaguePage[] = {
    "[L] - This board is in a league: a group of boards whose callers all",
    "      trade in one market.  Every board of the league has the same",
    "      stocks at the same prices and the same news, and the market",
    "      moves once a day for all of them.  Each board sells only the",
    "      shares the league gives it, so a stock may run out here while",
    "      other boards still have some.",
    "",
    "      This option shows the league's top investors and the board each",
    "      one plays on, as of the league's last market day, and names any",
    "      board whose players are missing or out of date, and why.  When",
    "      today's market has not come yet, you are told so after logon",
    "      and trade on the last one.",
    "",
};

// A line that opens with a key label shows the key highlighted.
template <std::size_t N>
void ShowPage(game::Game& game, const std::string_view (&lines)[N]) {
  // The array length N is deduced from the argument, so lines can be added to a page or removed
  // without a count to keep in step.
  for (std::string_view line : lines) {
    // Only the first character decides. An empty line simply fails the test and prints as a blank
    // row, but a continuation line that began with a bracket would be treated as a key line.
    if (line.starts_with('['))
      game.PrintKeysLine(line);
    else
      game.PrintLine(line);
  }
}

}  // namespace

// Forwards to the full form without the league page, so both forms share one sequence of pages.
void ShowInstructions(game::Game& game) { ShowInstructions(game, false); }

void ShowInstructions(game::Game& game, bool league) {
  game.ClearScreen();
  game.InverseColours();
  game.PrintLine("Instructions:");
  // ShowPage sets no colour of its own, so this blue stays in force for the text of the following
  // pages too; the test expects it on the second page.
  game.Colour(door::kBlue);
  game.PrintLine("The BEST advice we can give you is---make a fortune");
  game.PrintLine();
  ShowPage(game, kPage1);
  // Each page needs its pause before the next ClearScreen, or it would be wiped before the caller
  // could read it.
  game::Pause(game);
  game.ClearScreen();
  ShowPage(game, kPage2);
  game::Pause(game);
  // Outside a league the second pause is the last step, so no empty third page is opened.
  if (!league) return;
  game.ClearScreen();
  ShowPage(game, kLeaguePage);
  game::Pause(game);
}

}  // namespace reports
