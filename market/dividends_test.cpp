// Dividends at logon: who is paid, what every caller sees.
#include "market/dividends.h"

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "data/file_system.h"
#include "game/random_source.h"
#include "game/shared_tables.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"

namespace {

using testing_support::TestGame;

TEST(Dividends, HolderIsPaidPerShare) {
  TestGame t({""});
  t.AddCaller("Jane Doe", "1000").holdings[3] = "100";
  t.random.draws = {3.5 / 90, 24.5 / 100};  // stock 4, 0.25 a share
  market::AnnounceDividends(t.game);
  EXPECT_EQ(t.door.LastPage().Describe(),
            (std::vector<std::string>{"{1}Company 4 reports dividends of 0.25",
                                      "{1}This amounts to a paycheque to you of $25.00", "",
                                      "{1k}Press [ENTER] to continue...<>"}));
  EXPECT_EQ(t.game.Caller().cash, " 1025");
}

TEST(Dividends, NonHolderSeesTheAnnouncementAndKeepsTheCash) {
  TestGame t({""});
  t.AddCaller("Jane Doe", "1000");
  t.random.draws = {14.5 / 90, 0.999};  // stock 15, 1.00 a share
  market::AnnounceDividends(t.game);
  EXPECT_EQ(t.door.AllTexts().front(), "Company 15 reports dividends of 1.00");
  EXPECT_EQ(t.door.prompts.size(), 1u);
  EXPECT_EQ(t.game.Caller().cash, "1000");
}

TEST(Dividends, DrawAboveFifteenShowsNothingAtAll) {
  TestGame t;
  t.AddCaller("Jane Doe", "1000").holdings[0] = "10";
  t.random.draws = {15.5 / 90};
  market::AnnounceDividends(t.game);
  EXPECT_TRUE(t.door.AllTexts().empty());
  EXPECT_EQ(t.random.used, 1u);
}

// Stock x pays for 14/90 <= r < 15/90 and none from 15/90 on; the amount
// runs from 0.01 at r = 0 to 1.00 just below 1. Each edge from both sides.
TEST(Dividends, DrawsAtTheirEdges) {
  const double fifteen = 15.0 / 90;
  struct Case {
    double stock_draw;
    double amount_draw;
    const char* announced;  // empty: nothing shown, one draw used
  };
  const Case cases[] = {
      {0, 0, "Company 1 reports dividends of 0.01"},
      {std::nextafter(fifteen, 0.0), std::nextafter(1.0, 0.0),
       "Company 15 reports dividends of 1.00"},
      {fifteen, 0.5, ""},
      {std::nextafter(1.0, 0.0), 0.5, ""},
  };
  for (const Case& c : cases) {
    TestGame t({""});
    t.AddCaller("Jane Doe", "1000");
    t.random.draws = {c.stock_draw, c.amount_draw};
    market::AnnounceDividends(t.game);
    const std::vector<std::string> texts = t.door.AllTexts();
    if (*c.announced == '\0') {
      EXPECT_TRUE(texts.empty()) << c.stock_draw;
      EXPECT_EQ(t.random.used, 1u) << c.stock_draw;
    } else {
      ASSERT_FALSE(texts.empty()) << c.stock_draw;
      EXPECT_EQ(texts.front(), c.announced);
      EXPECT_EQ(t.random.used, 2u) << c.stock_draw;
    }
  }
}

// Takes of the data lock, counted by the opens of its file.
class LockTakes final : public data::FileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override {
    if (path.ends_with("lck")) ++takes;
    return FileSystem::Open(path, flags, mode);
  }
  int takes = 0;
};

// Only a holder of the paying stock has a paycheque to write: a caller who
// holds none of it takes no lock for it while no file changed.
TEST(Dividends, OnlyAHolderTakesTheLockForAPaycheque) {
  const struct {
    double draw;  // of the paying stock
    int takes;
  } cases[] = {{1.5 / 90, 0}, {0.5 / 90, 1}};  // Alice holds none of stock 2, 100 of stock 1
  for (const auto& c : cases) {
    testing_support::TempDir dir;
    dir.CopyFrom(std::filesystem::path(TRADEWYN_SOURCE_DIR) / "tests/fixtures/small");
    TestGame t({""});
    LockTakes files;
    t.game.fileSystem = &files;
    t.game.tablesInFiles = true;
    t.game.callerName = "Alice Smith";
    game::RefreshTables(t.game);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // past the files' clock tick
    game::RefreshTables(t.game);
    files.takes = 0;
    t.random.draws = {c.draw, 0.5};
    market::AnnounceDividends(t.game);
    EXPECT_EQ(files.takes, c.takes) << c.draw;
  }
}

TEST(Dividends, UnseededRunsPayNothing) {
  // Every call without a market day starts from the generator's fixed
  // state; its first draw must not pay, or calling again would pay again.
  TestGame t;
  t.AddCaller("Jane Doe", "1000").holdings.fill("10");
  game::GameRandom fresh;
  t.random.draws = {fresh.Next()};
  market::AnnounceDividends(t.game);
  EXPECT_TRUE(t.door.AllTexts().empty());
}

// The dividend per share is single precision, the paycheque and the new cash
// double (cash written with 16 significant digits), worked out by hand:
// r 6.5/100: d = single(7/100) = .070000000298023223876953125; x 100 shares
//   = 7.0000000298023224 -> $7.00; 1000 + that -> " 1007.000000029802".
// r 12.5/100: d = single(.13) = .12999999523162841796875; x 12.5 shares
//   = 1.624999940395355 -> $1.62 (a double .13 would pay exactly 1.625,
//   $1.63); 100 + that -> " 101.6249999403954".
// r .5/100: d = single(.01) = .00999999977648258209228515625; x 3 shares
//   = .02999999932944775 -> $0.03; 2.5 + that -> " 2.529999999329448".
TEST(Dividends, PerShareIsSinglePrecisionAndThePayDouble) {
  struct Case {
    double r;
    const char* holding;
    const char* cash;
    const char* announced;
    const char* paycheque;
    const char* new_cash;
  };
  const Case cases[] = {
      {6.5 / 100, "100", "1000", "0.07", "$7.00", " 1007.000000029802"},
      {12.5 / 100, "12.5", "100", "0.13", "$1.62", " 101.6249999403954"},
      {0.5 / 100, "3", "2.5", "0.01", "$0.03", " 2.529999999329448"},
  };
  for (const Case& c : cases) {
    TestGame t({""});
    t.AddCaller("Jane Doe", c.cash).holdings[0] = c.holding;
    t.random.draws = {0.5 / 90, c.r};  // stock 1
    market::AnnounceDividends(t.game);
    const std::vector<std::string> texts = t.door.AllTexts();
    ASSERT_GE(texts.size(), 2u) << c.holding;
    EXPECT_EQ(texts[0], std::string("Company 1 reports dividends of ") + c.announced);
    EXPECT_EQ(texts[1], std::string("This amounts to a paycheque to you of ") + c.paycheque);
    EXPECT_EQ(t.game.Caller().cash, c.new_cash) << c.holding;
  }
}

}  // namespace
