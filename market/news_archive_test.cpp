// News archives: a date line and a story line for each of the ten days.
#include "market/news_archive.h"

#include <gtest/gtest.h>

#include "tests/support/test_game.h"

namespace {

using testing_support::TestGame;

// Checks the whole archive screen in one comparison, from heading to pause prompt. The ten entries
// cover the ways a line can divide at 13 characters: empty, shorter than that, exactly that long,
// and longer. Each entry must give two printed lines, even when one or both are empty.
TEST(NewsArchives, ShowsTenDatedStoriesOldestFirstWithShortLinesWhole) {
  TestGame t({""});
  const std::string long_story(120, 'x');
  // The dates are out of calendar order and some repeat, so the expected page holds only if lines
  // are shown by position and not sorted by date.
  t.game.day.newsArchive = {"",
                            "",
                            "01-02-2027",            // shorter than its date part
                            "01-03-2027---",         // date part only
                            "01-04-2027---A",        // one-character story
                            "12-31-2026---Story, with commas",
                            "01-01-2027---" + long_story,
                            "01-02-2027---  Blank-led story",
                            "01-03-2027---Stock splits 2 for 1!",
                            "01-04-2027---Latest story"};
  market::ShowNewsArchives(t.game);
  EXPECT_EQ(t.door.pages().size(), 2u);
  // The four empty strings after the heading are the two empty entries, two lines each.
  // "01-02-2027" has 10 characters, so it shows whole above an empty story, while "01-04-2027---A"
  // divides after its 13th character and leaves "A".
  EXPECT_EQ(t.door.LastPage().Describe(),
            (std::vector<std::string>{"{1}TRADEWYN:  {1/7}News Archives",
                                      "{1}-----------------  =============",
                                      "",
                                      "",
                                      "",
                                      "",
                                      "{4}01-02-2027",
                                      "",
                                      "{4}01-03-2027---",
                                      "",
                                      "{4}01-04-2027---",
                                      "{0/7}A",
                                      "{4}12-31-2026---",
                                      "{0/7}Story, with commas",
                                      "{4}01-01-2027---",
                                      "{0/7}" + long_story,
                                      "{4}01-02-2027---",
                                      "{0/7}  Blank-led story",
                                      "{4}01-03-2027---",
                                      "{0/7}Stock splits 2 for 1!",
                                      "{4}01-04-2027---",
                                      "{0/7}Latest story",
                                      "{1k}Press [ENTER] to continue...<>"}));
}

}  // namespace
