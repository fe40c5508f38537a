// check on damaged copies of the small world: the exact words for each
// problem, and the status that says whether the game would load.
#include "sysop/check.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/sysop_folder.h"

namespace {

using sysop_testing::GameFolder;

// Damages fresh copies of a game folder and compares what the check says with exact text. Each row
// of the table pairs one edit of the files with the full list of problems it must cause, and the
// first test runs every row through CheckFolder in a folder of its own. CheckFolder takes no path
// and looks at the folder it runs in, so a GameFolder has to exist before it is called. The other
// tests run the check command for its status and closing line, and hold the shipped world to no
// problems.
struct Damage {
  const char* name;
  std::function<void(GameFolder&)> damage;
  // Compared as a whole list, so the order counts and an extra or missing problem fails the row;
  // an empty list means the check must stay silent.
  std::vector<std::string> problems;  // "error: ..." or "warning: ..."
};

// Puts stops_game into the text as a prefix, so that one string comparison covers both the wording
// and whether the game would load.
std::vector<std::string> Described(const std::vector<sysop::Problem>& problems) {
  std::vector<std::string> out;
  for (const auto& p : problems) out.push_back((p.stops_game ? "error: " : "warning: ") + p.text);
  return out;
}

// Keeps the first lines of the text with their line ends, as pos moves to just past one more
// newline on each turn. The text needs at least that many newlines, since npos + 1 is 0 and the
// search would start again from the top.
std::string CutLines(const std::string& text, int keep) {
  std::size_t pos = 0;
  for (int i = 0; i < keep; ++i) pos = text.find('\n', pos) + 1;
  return text.substr(0, pos);
}

// The intact row shows that the undamaged folder gives no problems, so what the other rows list
// comes from their damage alone. The field totals follow from the row sizes: a stock has 13
// fields, so 14 lines kept give 182 of 195; a player has 18 after the one count field, so two
// players give 37 and a count of 3 asks for 55.
const Damage kDamages[] = {
    {"intact", [](GameFolder&) {}, {}},
    {"stock file missing", [](GameFolder& f) { std::filesystem::remove(f.dir.path() / "stock.dat"); },
     {"error: stock.dat: not found; the game's data files must be installed in its folder"}},
    {"stock file cut short",
     [](GameFolder& f) { f.dir.Write("stock.dat", CutLines(f.dir.Read("stock.dat"), 14)); },
     {"error: stock.dat line 15: the file ends after 182 of 195 fields; expected stock 15 field "
      "1 (companyName) next - restore the file from a backup"}},
    {"price not a number",
     [](GameFolder& f) {
       // Only the ninth field is bad. The 60 shares held still match the players' holdings, so no
       // warning about the books joins this one.
       f.SetLine("stock.dat", 3, "Charlie Software,CHS,10000,60,20,10,1,.25,abc,14,13,12,11");
     },
     {"warning: stock.dat line 3: stock 3 (Charlie Software) field 9 price is \"abc\"; expected "
      "a number such as 12.5"}},
    {"books off",
     [](GameFolder& f) { f.SetLine("stock.dat", 1, "Alpha Mines,ALP,10000,120,10,1,1,.25,5,4,3,2,1"); },
     {"warning: stock.dat line 1: stock 1 (Alpha Mines) field 4 sharesHeld is \"120\", but the "
      "players hold 100; expected the sum of their holdings"}},
    {"more held than issued",
     [](GameFolder& f) {
       // Lowers the issue to 50 but leaves 100 held, which is what the players hold, so the books
       // agree and only the issue limit is broken.
       f.SetLine("stock.dat", 1, "Alpha Mines,ALP,50,100,10,1,1,.25,5,4,3,2,1");
     },
     {"warning: stock.dat line 1: stock 1 (Alpha Mines) has \"100\" shares held of \"50\" "
      "issued; expected no more than issued"}},
    {"player count damaged", [](GameFolder& f) { f.SetLine("trduser.dat", 1, "two"); },
     {"error: trduser.dat: player count \"two\" is not a whole number from 0 to 100; the file "
      "is damaged - restore it from a backup"}},
    {"count above the rows", [](GameFolder& f) { f.SetLine("trduser.dat", 1, " 3 "); },
     {"error: trduser.dat line 4: the file ends after 37 of 55 fields; expected player 3 field 1 "
      "next - restore the file from a backup"}},
    {"rows beyond the count", [](GameFolder& f) { f.SetLine("trduser.dat", 1, " 1 "); },
     {"warning: trduser.dat line 3: more players than the count \"1\" on line 1; the game drops "
      "them when it next writes the file - expected the count to match the rows",
      "warning: stock.dat line 3: stock 3 (Charlie Software) field 4 sharesHeld is \"60\", but "
      "the players hold 50; expected the sum of their holdings",
      "warning: stock.dat line 7: stock 7 (Golf Timber) field 4 sharesHeld is \"300\", but the "
      "players hold 0; expected the sum of their holdings"}},
    {"bad date and holding",
     [](GameFolder& f) {
       // Holdings start at field 4, so the one for stock 15 is field 18. The 10 and 300 shares
       // stay as they were, which keeps the books in balance.
       f.SetLine("trduser.dat", 3, "Bob Jones,7500.5,1-2-27,0,0,10,0,0,0,300,0,0,0,0,0,0,0,x");
     },
     {"warning: trduser.dat line 3: player 2 (Bob Jones) field 3 lastCallDate is \"1-2-27\"; "
      "expected a date MM-DD-YYYY",
      "warning: trduser.dat line 3: player 2 (Bob Jones) field 18 (holding of stock 15) is "
      "\"x\"; expected a whole number of shares"}},
    {"same name twice",
     [](GameFolder& f) {
       // Changes only the name. No books warning is expected, so the holdings of both rows still
       // count towards the sums.
       f.SetLine("trduser.dat", 3, "Alice Smith,7500.5,01-02-2027,0,0,10,0,0,0,300,0,0,0,0,0,0,0,0");
     },
     {"warning: trduser.dat line 3: player 2 has the same name as player 1 (Alice Smith); the "
      "game plays only the later one - expected each name once"}},
    {"starting cash", [](GameFolder& f) { f.SetLine("dayfile.dat", 9, "lots"); },
     {"warning: dayfile.dat line 9: startingCash is \"lots\"; expected an amount more than 0 "
      "such as 5000"}},
    {"day file cut short",
     [](GameFolder& f) { f.dir.Write("dayfile.dat", CutLines(f.dir.Read("dayfile.dat"), 5)); },
     {"error: dayfile.dat line 6: the file ends after 5 of 19 lines; expected line 6 "
      "(index3DaysAgo) next - restore the file from a backup"}},
    {"story change", [](GameFolder& f) { f.SetLine("news.dat", 4, "2,down"); },
     {"warning: news.dat line 4: story 2 change is \"down\"; expected a number such as -4.5"}},
    {"settings",
     [](GameFolder& f) {
       // One line for each kind of complaint about settings: an unknown key, a value of 32
       // characters where 21 fit, and a line without an equals sign. None of them stops the game.
       f.dir.Write("twy.ini", "colour = blue\ncredit1 = The Harbour Light Bulletin Board\nnoequals\n");
     },
     {"warning: twy.ini line 1: unknown setting \"colour\" ignored",
      "warning: twy.ini line 2: credit1 is longer than 21 columns and was cut",
      "warning: twy.ini line 3: expected key = value, ignored"}},
};

TEST(Check, NamesEachProblemWithFileLineAndField) {
  for (const Damage& d : kDamages) {
    // A new folder for each row, so that one row's damage can't reach the next.
    GameFolder folder;
    d.damage(folder);
    EXPECT_EQ(Described(sysop::CheckFolder()), d.problems) << d.name;
  }
}

TEST(Check, StatusIsZeroOnlyWhenTheGameWouldLoad) {
  GameFolder intact;
  const auto ok = intact.Run({"check"});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "check: the game would load this folder\n");

  GameFolder noted;
  noted.SetLine("dayfile.dat", 9, "lots");
  const auto warned = noted.Run({"check"});
  EXPECT_EQ(warned.status, 0);
  // Matches the summary line alone; the wording of the warning itself is left to the table above.
  EXPECT_NE(warned.out.find("check: the game would load this folder (1 warning)\n"),
            std::string::npos);

  GameFolder broken;
  broken.SetLine("trduser.dat", 1, "two");
  const auto failed = broken.Run({"check"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.out.find("check: the game would not load this folder (1 error, 0 warnings)"),
            std::string::npos);
}

TEST(Check, TheShippedWorldIsSound) {
  // Warnings count here too, and comparing the texts makes a failure show which problems were
  // found.
  GameFolder world("world");
  EXPECT_EQ(Described(sysop::CheckFolder()), std::vector<std::string>{});
}

}  // namespace
