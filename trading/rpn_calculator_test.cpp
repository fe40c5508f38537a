// The RPN calculator: key sequences and the lines they show.
#include "trading/rpn_calculator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/cp437.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::Page;
using testing_support::TestGame;

// Bad entries and results out of range end with this text; division by zero has its own, without
// the closing arrows. The cases below rely on the difference.
const std::string kError = game::Cp437(" │► ERROR - CLEARED ◄◄");
const std::string kZeroError = game::Cp437(" │► ERROR - CLEARED");
std::string D(const std::string& money) { return game::Cp437(" │►") + money; }

// ShowBanner prints four lines of box, a blank line and the top edge of the entry frame.
constexpr std::size_t kBannerLines = 6;

// The lines printed in answer to the entries: everything after the banner
// that is not a prompt, without the two closing lines.
std::vector<std::string> Shown(const Page& page) {
  std::vector<std::string> out;
  for (std::size_t i = kBannerLines; i < page.lines.size(); ++i) {
    bool prompt = false;
    // One input run is enough to mark the line as a prompt, so the echoed keys never count as
    // results.
    for (const auto& run : page.lines[i].runs) prompt = prompt || run.input;
    if (!prompt) out.push_back(page.lines[i].Text());
  }
  // Drops the frame's bottom edge and "End of Calculator Mode."; the final ENTER line went already
  // as a prompt. The page must hold a finished run, as the unsigned size would wrap with fewer
  // than two lines.
  out.resize(out.size() - 2);
  return out;
}

// Adds the "q" that ends the loop and the empty entry that answers the closing prompt, so a case
// lists nothing but its own keys.
std::vector<std::string> Calculate(std::vector<std::string> keys) {
  keys.push_back("q");
  keys.push_back("");
  TestGame t(keys);
  trading::RpnCalculator(t.game);
  return Shown(t.door.LastPage());
}

// One key sequence and the lines it must show, in order. An error accounts for two lines: its
// message, then the cleared X as 0.00.
struct Case {
  std::vector<std::string> keys;
  std::vector<std::string> shown;
};

TEST(RpnCalculator, KeySequencesAndWhatTheyShow) {
  // The edges matter most here. 1 / 100 equals the smallest quotient and is shown, while 1 / 200
  // falls below it and becomes 0. -6 / 3 is -2, also below it, so it shows 0.00. 100000 is
  // accepted and 100001 is not, yet 100000 - 1 passes because subtraction has no upper limit.
  const Case cases[] = {
      {{"12", "5", "+"}, {D("12.00"), D("5.00"), D("17.00")}},
      // An empty entry duplicates X; 12 is left in Y.
      {{"12", "", "5", "+", "E"}, {D("12.00"), D("12.00"), D("5.00"), D("17.00"), D("12.00")}},
      // A number always lifts, also after an empty entry: X 3, Y 5, Z 5.
      {{"5", "", "3", "E", "E", "E"},
       {D("5.00"), D("5.00"), D("3.00"), D("5.00"), D("5.00"), D("0.00")}},
      {{"7", "2", "/"}, {D("7.00"), D("2.00"), D("3.50")}},
      {{"1", "3", "/"}, {D("1.00"), D("3.00"), D("0.33")}},
      {{"1", "200", "/"}, {D("1.00"), D("200.00"), D("0.00")}},
      {{"1", "100", "/"}, {D("1.00"), D("100.00"), D("0.01")}},
      {{"0", "6", "-", "3", "/"}, {D("0.00"), D("6.00"), D("-6.00"), D("3.00"), D("0.00")}},
      // The division drops the stack: 25 is added to the 9 below it.
      {{"9", "100", "4", "/", "+"}, {D("9.00"), D("100.00"), D("4.00"), D("25.00"), D("34.00")}},
      {{"6", "7", "*"}, {D("6.00"), D("7.00"), D("42.00")}},
      {{"100000"}, {D("100 000.00")}},
      {{"100001"}, {kError, D("0.00")}},
      {{std::string(300, '9')}, {kError, D("0.00")}},
      {{"100000", "1", "+"}, {D("100 000.00"), D("1.00"), kError, D("0.00")}},
      {{"100000", "1", "-"}, {D("100 000.00"), D("1.00"), D("99 999.00")}},
      {{"1000", "101", "*"}, {D("1 000.00"), D("101.00"), kError, D("0.00")}},
      {{"1.5"}, {kError, D("0.00")}},
      {{"-3"}, {kError, D("0.00")}},
      {{" 5"}, {kError, D("0.00")}},
      {{"x"}, {kError, D("0.00")}},
      {{"+5"}, {kError, D("0.00")}},
      {{"5", "0", "/", "2"}, {D("5.00"), D("0.00"), kZeroError, D("0.00"), D("2.00")}},
      {{"/"}, {kZeroError, D("0.00")}},
      {{"12", "c", "3", "C"}, {D("12.00"), D("0.00"), D("3.00"), D("0.00")}},
      {{"12", "e"}, {D("12.00"), D("0.00")}},
  };
  for (const Case& c : cases) {
    // Names the failing case by its keys, for example [12][5][+]; an empty entry appears as [].
    std::string trace;
    for (const auto& k : c.keys) trace += "[" + k + "]";
    SCOPED_TRACE(trace);
    EXPECT_EQ(Calculate(c.keys), c.shown);
  }
}

// Subtraction has no limit, and neither has a product of a negative number:
// a result beyond single precision is an error like any other, never "inf".
TEST(RpnCalculator, ResultBeyondSinglePrecisionIsAnErrorAndTheCalculatorGoesOn) {
  // Starts at -100000, and each further product multiplies by 100000. Six products reach -1e35,
  // which a float still holds; the seventh would be -1e40, overflows to -inf and clears the stack.
  // The eighth is then 0 * 100000, an ordinary 0, which is why exactly one error is expected.
  std::vector<std::string> keys = {"0", "100000", "-"};
  for (int i = 0; i < 8; ++i) {
    keys.push_back("100000");
    keys.push_back("*");
  }
  keys.push_back("12");
  std::vector<std::string> shown = Calculate(keys);
  // Stops the test here if lines are missing, so that shown[2] is not read past the end.
  ASSERT_GE(shown.size(), 5u);
  EXPECT_EQ(shown[2], D("-100000.00"));
  EXPECT_EQ(std::count(shown.begin(), shown.end(), kError), 1);
  // The number entered after the error is taken as usual, so the calculator has recovered.
  EXPECT_EQ(shown.back(), D("12.00"));
  for (const auto& line : shown) {
    EXPECT_EQ(line.find("inf"), std::string::npos) << line;
    EXPECT_EQ(line.find("nan"), std::string::npos) << line;
  }
}

TEST(RpnCalculator, PrintsInTheColourInForceAndQuitsOnEitherCase) {
  // RpnCalculator compares the entry with both cases before it calls Act; a letter that got
  // through would be answered as a bad number.
  for (std::string quit : {"Q", "q"}) {
    TestGame t({"12", quit, ""});
    // Set before the call and expected on all the printed lines below, which shows that the
    // calculator changes no colour. The blank line carries no colour mark.
    t.game.Colour(4);
    trading::RpnCalculator(t.game);
    const std::string box = game::Repeat("═", 23);
    EXPECT_EQ(t.door.LastPage().Describe(),
              (std::vector<std::string>{
                  "{4}" + game::Cp437("╒") + box + game::Cp437("╕"),
                  "{4}" + game::Cp437("│Functions available... │"),
                  "{4}" + game::Cp437("│     + - / * C E Q     │"),
                  "{4}" + game::Cp437("╘") + box + game::Cp437("╛"),
                  "",
                  "{4}" + game::Cp437(" ╒") + game::Repeat("═", 20) + game::Cp437("╕"),
                  "{4}" + game::Cp437(" │►") + "<12>",
                  "{4}" + D("12.00"),
                  "{4}" + game::Cp437(" │►") + "<" + quit + ">",
                  "{4}" + game::Cp437(" ╘") + game::Repeat("═", 20) + game::Cp437("╛"),
                  "{4}End of Calculator Mode.",
                  "{4}Press ENTER to return...<>",
              }));
  }
}

TEST(RpnCalculator, StartsFromAnEmptyStackEachTime) {
  // Two complete runs share one script, each closed by a quit key and an empty entry. The first
  // leaves 12 in both X and Y, so a stack that survived would make the second run's "+" show
  // 24.00.
  TestGame t({"12", "", "q", "", "+", "q", ""});
  trading::RpnCalculator(t.game);
  trading::RpnCalculator(t.game);
  // The banner clears the screen, so the last page belongs to the second run alone.
  EXPECT_EQ(Shown(t.door.LastPage()), std::vector<std::string>{D("0.00")});
}

}  // namespace
