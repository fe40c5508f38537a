// The title screen and the main menu, compared line by line with colour.
#include <gtest/gtest.h>

#include "game/cp437.h"
#include "flow/main_menu.h"
#include "flow/title_screen.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::TestGame;

// Draws the title screen and single menu passes on a scripted TestGame, then compares the pages
// the door captured. Describe() gives lines with their colour marks in braces, Texts() the bare
// text. The expected art is written in UTF-8, and this helper turns it into the code page the game
// prints, so both sides compare byte for byte. The menu tests call MainMenuPass because MainMenu
// would loop until an exception.
std::vector<std::string> InCp437(const std::vector<std::string>& utf8) {
  std::vector<std::string> out;
  for (const std::string& line : utf8) out.push_back(game::Cp437(line));
  return out;
}

TEST(TitleScreen, DrawsBannerChartPanelAndName) {
  TestGame t;
  flow::Settings settings;
  // All five credits are shorter than the panel's 21 columns, so the expected rows also prove the
  // padding: "credit one" is 10 characters and needs 11 spaces to keep the right border in line.
  settings.credits = {"credit one", "credit two", "credit three", "credit four", "credit five"};
  flow::ShowTitleScreen(t.game, settings);
  const std::vector<std::string> expected = InCp437({
      "{2}≡≡ TRADEWYN - A STRATEGIC STOCK MARKET ≡≡           ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
      "{2}┌───────────────────────────────────────────────┐   ▒▒╔═════════════════════╗▒▒",
      "{2}│                                         {4}░░{2}    │   ▒▒║░░▒▒▒▓▓▓████▓▓▓▒▒▒░░░║▒▒",
      "{2}│               {4}░░{2}                        {4}░░{2}    │   ▒▒║{1} A Door/Live Program {2}║▒▒",
      "{2}│    {3+}▒▒{2+}         {4+}░░{2+}                        {4+}░░{2+}    │   ▒▒║{1+}    Production of    {2+}║▒▒",
      "{2}│    {3+}▒▒{2+}         {4+}░░{2+}  {6+}▓▓{2+}                    {4+}░░{3+}▒▒{2+}  │   ▒▒║░░░▒▒▓▓███████▓▓▒▒░░░║▒▒",
      "{2}│    {3+}▒▒{6+}▓▓{2+}       {4+}░░{2+}  {6+}▓▓{2+}     {1+}██{2+}             {4+}░░{3+}▒▒{2+}  │   ▒▒╟─────────────────────╢▒▒",
      "{2}│    {3+}▒▒{6+}▓▓{2+}       {4+}░░{2+}  {6+}▓▓{2+}     {1+}██{2+}             {4+}░░{3+}▒▒{2+}  │   ▒▒║{3+}credit one           {2+}║▒▒",
      "{2}│    {3+}▒▒{6+}▓▓{2+}       {4+}░░{3+}▒▒{6+}▓▓{2+}     {1+}██{2+}             {4+}░░{3+}▒▒{2+}  │   ▒▒║{3+}credit two           {2+}║▒▒",
      "{2}│{1}██{2}  {3+}▒▒{6+}▓▓{2+}       {4+}░░{3+}▒▒{6+}▓▓{2+}     {1+}██{2+}             {4+}░░{3+}▒▒{6+}▓▓{2+}│   ▒▒╟─────────────────────╢▒▒",
      "{2}│{1}██{2}  {3+}▒▒{6+}▓▓{2+}       {4+}░░{3+}▒▒{6+}▓▓{2+}     {1+}██{4+}░░{2+}           {4+}░░{3+}▒▒{6+}▓▓{2+}│   ▒▒║{3+}credit three         {2+}║▒▒",
      "{2}│{1}██{4}░░{3+}▒▒{6+}▓▓{2+}       {4+}░░{3+}▒▒{6+}▓▓{2+}     {1+}██{4+}░░{2+}           {4+}░░{3+}▒▒{6+}▓▓{2+}│   ▒▒║{3+}credit four          {2+}║▒▒",
      "{2}│{1}██{4}░░{3+}▒▒{6+}▓▓{2+}       {4+}░░{3+}▒▒{6+}▓▓{2+}     {1+}██{4+}░░{3+}▒▒{2+}       {1+}██{4+}░░{3+}▒▒{6+}▓▓{2+}│   ▒▒╟─────────────────────╢▒▒",
      "{2}│{1}██{4}░░{3+}▒▒{6+}▓▓{2+}     {1+}██{4+}░░{3+}▒▒{6+}▓▓{2+}     {1+}██{4+}░░{3+}▒▒{2+}       {1+}██{4+}░░{3+}▒▒{6+}▓▓{2+}│   ▒▒║░░░▒▒▓▓███████▓▓▒▒░░░║▒▒",
      "{2}│{1}██{4}░░{3+}▒▒{6+}▓▓{2+}     {1+}██{4+}░░{3+}▒▒{6+}▓▓{2+}     {1+}██{4+}░░{3+}▒▒{2+}       {1+}██{4+}░░{3+}▒▒{6+}▓▓{2+}│   ▒▒║{1+}credit five          {2+}║▒▒",
      "{2}│{1}██{4}░░{3+}▒▒{6+}▓▓{2+}     {1+}██{4+}░░{3+}▒▒{6+}▓▓{2+}     {1+}██{4+}░░{3+}▒▒{6+}▓▓{2+}     {1+}██{4+}░░{3+}▒▒{6+}▓▓{2+}│   ▒▒║░░░▒▒▓▓███████▓▓▒▒░░░║▒▒",
      "{2}│{1}██{4}░░{3+}▒▒{6+}▓▓{2+}     {1+}██{4+}░░{3+}▒▒{6+}▓▓{2+}     {1+}██{4+}░░{3+}▒▒{6+}▓▓{2+}     {1+}██{4+}░░{3+}▒▒{6+}▓▓{2+}│   ▒▒╚═════════════════════╝▒▒",
      "{2}└───────────────────────────────────────────────┘   ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
      "",
      "{4}         ▀▀█▀▀   █▀▀▀▄   ▄▀▀▀▄   {2}█▀▀▀▄   █▀▀▀▀   █   █   {1}█   █   █▄  █",
      "{4}           █     █▄▄▄▀   █▄▄▄█   {2}█   █   █▀▀▀    █ ▄ █   {1}▀▄ ▄▀   █ ▀▄█",
      "{4}           █     █  ▀▄   █   █   {2}█▄▄▄▀   █▄▄▄▄   ▐█▀█▌   {1}  █     █  ▀█"});
  EXPECT_EQ(t.door.LastPage().Describe(), expected);
  // In CP437 each character is one byte, so size() counts columns. A full row is 49 for the chart,
  // 3 for the gap and 27 for the panel, which makes 79.
  for (const std::string& row : t.door.LastPage().Texts()) EXPECT_LE(row.size(), 79u);
  // Eighteen rows of chart and panel, one blank line and three rows of large letters.
  EXPECT_EQ(t.door.LastPage().lines.size(), 22u);
}

TEST(MainMenu, DrawsEveryEntryAndReadsTheChoice) {
  // "3" answers the menu; the empty answer is left for the screen it opens.
  TestGame t({"3", ""});
  // The pass recomputes the caller's net worth, so the caller needs a row before it runs.
  t.AddCaller("Jane Doe", "100");
  // The league argument is left at false, so the expected page has no standings entry.
  flow::MainMenuPass(t.game);
  const std::vector<std::string> expected = {
      "{4}TRADEWYN:  {1/7}Main Menu",
      "{4}-----------------  =========",
      "{2k}[1] Your Financial Position",
      "{2k}[2] Stock Statistics",
      "{2k}[3] Top Investors",
      "{2k}[4] Top Stock Holders",
      "{2k}[5] Financial Advice, Cost $50.00",
      "{2k}[6] Financial Trends",
      "{2k}[7] RPN Calculator",
      "{2k}[8] Today's Financial News",
      "{2k}[9] Do Some Trading",
      "{2k}[N] News Archives",
      "{2k}[I] Instructions",
      "",
      "{1k}[X] Exit from TRADEWYN",
      "{4}    Your choice: <3>"};
  // Guards the index below: there is a page before the menu, then the menu, then the chosen
  // screen.
  ASSERT_GE(t.door.pages().size(), 3u);
  EXPECT_EQ(t.door.pages()[1].Describe(), expected);
  EXPECT_EQ(t.door.LastPage().Texts()[0], "Sorting...");  // "3" opened the top investors
}

TEST(MainMenu, ChoicesAreMatchedWhole) {
  // None of these opens anything: the pass ends with the menu alone.
  for (const char* choice : {" 1", "1 ", "11", "q", "", "xx"}) {
    TestGame t({choice});
    t.AddCaller("Jane Doe", "100");
    flow::MainMenuPass(t.game);
    // Two pages are the one before the menu and the menu itself; a screen that opened would add
    // another.
    EXPECT_EQ(t.door.pages().size(), 2u) << choice;
    EXPECT_EQ(t.door.LastPage().Texts().back(), std::string("    Your choice: ") + choice);
  }
}

TEST(MainMenu, LowerCaseXRecordsAndLeaves) {
  // ReadChoice raises "x" to "X", which is what the exit compares against.
  TestGame t({"x"});
  t.AddCaller("Jane Doe", "100");
  EXPECT_THROW(flow::MainMenuPass(t.game), door::ProgramEnd);
  // Nothing may be printed after the recording notice, as the door is left right after it.
  EXPECT_EQ(t.door.AllTexts().back(), "Recording changes...");
  EXPECT_EQ(t.door.returns, 1);
}

TEST(MainMenu, RecomputesTheCallersNetWorthAtEveryPass) {
  // The empty answer picks no action, so the new figure can only come from the pass itself.
  TestGame t({""});
  t.AddCaller("Jane Doe", "100").holdings[0] = "3";
  // Plants a stale figure that the pass has to replace.
  t.game.NetWorth(1) = 0;
  flow::MainMenuPass(t.game);
  // Cash of 100 plus 3 shares at 10 each.
  EXPECT_EQ(t.game.NetWorth(1), 130.0f);
}

}  // namespace
