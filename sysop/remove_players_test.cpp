// delete and purge: the books balance afterwards, the others keep their
// rank order, and one line goes to the log.
#include "sysop/remove_players.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/support/sysop_folder.h"

namespace {

using sysop_testing::BooksBalance;
using sysop_testing::GameFolder;

// Three players in rank order; Carol holds shares of two stocks.
void AddCarol(GameFolder& folder) {
  // The first line of trduser.dat is the player count, so it has to rise along with the added row.
  folder.SetLine("trduser.dat", 1, " 3 ");
  folder.dir.Write("trduser.dat", folder.dir.Read("trduser.dat") +
                                       "Carol White,900,12-01-2026,0,5,0,0,0,0,20,0,0,0,0,0,0,0,0\r\n");
  // sharesHeld must cover Carol's holdings or the books would start out wrong: 5 of stock 2 are
  // hers alone, and the 320 of stock 7 are Bob's 300 plus her 20.
  folder.SetLine("stock.dat", 2, "Bravo Rail,BRV,10000,5,15,5,1,.25,10,9,8,7,6");
  folder.SetLine("stock.dat", 7, "Golf Timber,GLF,10000,320,40,30,1,.25,35,34,33,32,31");
}

// In table order, so comparing the result checks the ranking as well as who is left.
std::vector<std::string> Names(const data::PlayerTable& players) {
  std::vector<std::string> names;
  for (const auto& p : players.rows) names.push_back(p.playerName);
  return names;
}

TEST(RemovePlayers, DeleteReturnsTheSharesAndKeepsTheOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> left;
    const char* held_alpha;  // stock 1's sharesHeld afterwards
    const char* held_golf;   // stock 7's
  };
  // The first, middle and last rows are each removed once. Only Alice holds stock 1, so it drops
  // from 100 to 0 with her; stock 7 has 320, which leaves 20 without Bob and 300 without Carol.
  const Case cases[] = {{"Alice Smith", {"Bob Jones", "Carol White"}, "0", "320"},
                        {"Bob Jones", {"Alice Smith", "Carol White"}, "100", "20"},
                        {"Carol White", {"Alice Smith", "Bob Jones"}, "100", "300"}};
  for (const Case& c : cases) {
    GameFolder folder;
    AddCarol(folder);
    // Without balanced books at the start, the balance check after the delete would not show what
    // the delete did.
    ASSERT_TRUE(BooksBalance(data::ReadStockFile(), data::ReadPlayerFile()));
    const auto result = folder.Run({"delete", c.name});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto stocks = data::ReadStockFile();
    const auto players = data::ReadPlayerFile();
    EXPECT_EQ(Names(players), c.left) << c.name;
    EXPECT_EQ(players.playerCount, 2);
    EXPECT_TRUE(BooksBalance(stocks, players)) << c.name;
    // Compared as text, so this also checks the form: a count written anew has no leading blank.
    EXPECT_EQ(stocks[0].sharesHeld, c.held_alpha);
    EXPECT_EQ(stocks[6].sharesHeld, c.held_golf);
    const auto log = folder.LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        log[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node 0 pid \d+: sysop delete ".+": removed 1 player: .+)")))
        << log[0];
  }
}

// A name stored in CP437 ("Jos\x82", as a board hands it over) is found when
// typed on a UTF-8 console, and the log shows it in UTF-8.
TEST(RemovePlayers, NameTypedInUtf8FindsItsCp437Row) {
  GameFolder folder;
  // Replaces Alice's row, which is why Bob alone is left. A \x escape swallows every hex digit
  // after it; these two end at a blank and at an l, but before a letter from a to f the string
  // would have to be split.
  folder.SetLine("trduser.dat", 2, "Jos\x82 M\x81ller,2500,01-03-2027,100,0,50,0,0,0,0,0,0,0,0,0,0,0,200");
  const auto result = folder.Run({"delete", "Jos\u00e9 M\u00fcller"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Names(data::ReadPlayerFile()), std::vector<std::string>{"Bob Jones"});
  const auto log = folder.LogLines();
  ASSERT_EQ(log.size(), 1u);
  // The typed name is in the line too, as part of the command, so the search includes "removed 1
  // player: " to reach the name that came from the stored row.
  EXPECT_NE(log[0].find("removed 1 player: Jos\u00e9 M\u00fcller"), std::string::npos) << log[0];
}

// The wrong case alone makes the name miss. Status 1 marks a command that was understood but could
// not be done; a malformed one gives 2, as in PurgeRefusesADayCountItCannotUse.
TEST(RemovePlayers, DeleteOfNobodyChangesNothing) {
  GameFolder folder;
  const std::string before = folder.dir.Read("trduser.dat");
  const auto result = folder.Run({"delete", "alice smith"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("no player is named \"alice smith\""), std::string::npos);
  EXPECT_EQ(folder.dir.Read("trduser.dat"), before);
  EXPECT_TRUE(folder.LogLines().empty());
}

TEST(RemovePlayers, PurgeTakesThoseNotSeenForTheDays) {
  // Today is 01-05-2027: Alice called 2 days ago, Bob 3, Carol 35.
  struct Case {
    const char* days;
    std::vector<std::string> left;
  };
  // Each count sits at a limit: 35 takes Carol on the very day she reaches it, while 36 leaves her
  // in. Removing nobody still ends with status 0, and 1 empties the table.
  const Case cases[] = {{"36", {"Alice Smith", "Bob Jones", "Carol White"}},
                        {"35", {"Alice Smith", "Bob Jones"}},
                        {"3", {"Alice Smith"}},
                        {"1", {}}};
  for (const Case& c : cases) {
    GameFolder folder;
    AddCarol(folder);
    const auto result = folder.Run({"purge", "--days", c.days});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto players = data::ReadPlayerFile();
    EXPECT_EQ(Names(players), c.left) << c.days;
    EXPECT_TRUE(BooksBalance(data::ReadStockFile(), players)) << c.days;
    // A purge that removes nobody leaves no trace in the log; any other writes one line, however
    // many players go.
    EXPECT_EQ(folder.LogLines().size(), c.left.size() == 3 ? 0u : 1u) << c.days;
  }
}

TEST(RemovePlayers, PurgeKeepsAndNamesAPlayerWithoutADate) {
  GameFolder folder;
  // "someday" fails the length check in DayNumberOf, so Bob has no age and stays even at the
  // lowest limit.
  folder.SetLine("trduser.dat", 3, "Bob Jones,7500.5,someday,0,0,10,0,0,0,300,0,0,0,0,0,0,0,0");
  const auto result = folder.Run({"purge", "--days", "1"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The whole output is compared, which fixes the order too: removals, the share total, then those
  // kept. The 350 is Alice's 100 + 50 + 200.
  EXPECT_EQ(result.out,
            "removed Alice Smith\n"
            "350 shares went back to the market; 1 player left\n"
            "kept Bob Jones: the last call date is not a date MM-DD-YYYY\n");
  EXPECT_EQ(Names(data::ReadPlayerFile()), std::vector<std::string>{"Bob Jones"});
}

TEST(RemovePlayers, PurgeRefusesADayCountItCannotUse) {
  // Each value meets a different part of the check: 0 is below the range, -3 and ten hold
  // characters that are not digits, the empty text has none, and 99999999 is too long to be
  // converted.
  for (const char* days : {"0", "-3", "ten", "", "99999999"}) {
    GameFolder folder;
    EXPECT_EQ(folder.Run({"purge", "--days", days}).status, 2) << days;
  }
}

TEST(RemovePlayers, BooksThatWereOffAreSetToTheHoldings) {
  GameFolder folder;
  // Alice holds 50 of stock 3 and Bob 10, so 75 is wrong from the start. The message reports the
  // 60 held before the delete; the stock itself ends at 50.
  folder.SetLine("stock.dat", 3, "Charlie Software,CHS,10000,75,20,10,1,.25,15,14,13,12,11");
  const auto result = folder.Run({"delete", "Bob Jones"});
  ASSERT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("stock 3 (Charlie Software): shares held were 75 but the players "
                            "held 60; now set to what the players hold"),
            std::string::npos);
  EXPECT_TRUE(BooksBalance(data::ReadStockFile(), data::ReadPlayerFile()));
}

// A folder the game has written holds numbers with their leading blank
// (" 60"); a change leaves every field it does not change as stored, and
// writes the ones it changes as a sale would.
TEST(RemovePlayers, OnlyWhatAChangeChangesIsWrittenAnew) {
  // Bob's row mixes the forms a file may hold: a plain 60, a fraction, and a 60 with its leading
  // blank. When he stays, all of it must come back byte for byte.
  const std::string kBob = "Bob Jones,987.65,01-09-2027,0,60,0,0,12.5,0,0,0,0,0,0,0,0, 60,0\r\n";
  const std::string kCarol = "Carol King,5000,01-08-2027,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
  const std::string kAlice =
      "Alice Smith,1245.760000047684,01-07-2027,0,0,0,0,0,0,0,0,0,0,0,0,25,0,20\r\n";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> stock_changes;  // in stock.dat, from -> to
    std::string players;                                             // trduser.dat afterwards
  };
  // Carol King holds nothing, so deleting her must leave stock.dat as it was. With today at
  // 01-10-2027, the purge takes her at 2 days and Alice at 3 but not Bob at 1; only Alice's 25 and
  // 20 shares go back. In Nettle Pharma the blank before 7000 stays, while the new 0 has none.
  const Case cases[] = {
      {{"delete", "Carol King"}, {}, " 2 \r\n" + kBob + kAlice},
      {{"delete", "Bob Jones"},
       {{"Birch Glassworks,BGW,8000,60,", "Birch Glassworks,BGW,8000,0,"},
        {"Ember Lamps,EML,4000,12.5,", "Ember Lamps,EML,4000,0,"},
        {"Nettle Pharma,NTP, 7000, 60,", "Nettle Pharma,NTP, 7000,0,"}},
       " 2 \r\n" + kCarol + kAlice},
      {{"purge", "--days", "2"},
       {{"Marlow Salt,MLS,4500,25,", "Marlow Salt,MLS,4500,0,"},
        {"Osprey Motors,OSM,10000,20,", "Osprey Motors,OSM,10000,0,"}},
       " 1 \r\n" + kBob},
      {{"starting-cash", "100"}, {}, " 3 \r\n" + kBob + kCarol + kAlice},
  };
  for (const Case& c : cases) {
    GameFolder folder("tests/fixtures/precision/after-call-6");
    folder.clock.date = "01-10-2027";
    // The expected texts are built from these rows, so a changed fixture stops the test here
    // instead of failing in a confusing place later.
    ASSERT_EQ(folder.dir.Read("trduser.dat"), " 3 \r\n" + kBob + kCarol + kAlice);
    std::string stocks = folder.dir.Read("stock.dat");
    // The expected stock.dat is the original with just these fields replaced. Each search text
    // starts with the company name so that it hits the right row, and the assert stops a stale one
    // from being skipped.
    for (const auto& [from, to] : c.stock_changes) {
      const auto at = stocks.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      stocks.replace(at, from.size(), to);
    }
    const auto result = folder.Run(c.args);
    ASSERT_EQ(result.status, 0) << c.args[0] << ": " << result.err;
    EXPECT_EQ(folder.dir.Read("stock.dat"), stocks) << c.args[0];
    EXPECT_EQ(folder.dir.Read("trduser.dat"), c.players) << c.args[0];
  }
}

// Covers a span over the new year, one over February 29, and no span at all. The last two give no
// number: "1-5-2027" is too short, and 13 is not a month.
TEST(RemovePlayers, DaysBetweenDates) {
  EXPECT_EQ(sysop::DaysBetween("12-31-2026", "01-05-2027"), 5);
  EXPECT_EQ(sysop::DaysBetween("02-28-2028", "03-01-2028"), 2);  // a leap year
  EXPECT_EQ(sysop::DaysBetween("01-05-2027", "01-05-2027"), 0);
  EXPECT_EQ(sysop::DaysBetween("1-5-2027", "01-05-2027"), std::nullopt);
  EXPECT_EQ(sysop::DaysBetween("13-01-2027", "01-05-2027"), std::nullopt);
}

}  // namespace
