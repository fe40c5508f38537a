// Tests of cleaning, checking and splitting the caller's name.
#include "door/caller_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace door {
namespace {

// Follows a caller's name through three functions: CleanCallerName turns raw bytes into the form
// the door works with, NameRefusal answers with an empty string or a line for the caller, and
// SplitName cuts a name at its first blank. The tests run tables of cases, and most checks print
// the case with a failure. Two properties matter beyond single cases: different callers must not
// end up with one cleaned name, and cleaning twice must change nothing.
struct CleanCase {
  const char* what;
  std::string raw;
  std::string clean;
};

TEST(CallerName, CleanKeepsWhatTheBoardKeepsApartAndShowsControlsAsQuestionMarks) {
  // The explicit length 9 keeps the bytes after the NUL, where a plain literal would end.
  // "Jane\xFF" "Doe" is written in two pieces because the hex escape would otherwise take in the
  // D.
  const CleanCase cases[] = {
      {"plain", "Jane Doe", "Jane Doe"},
      {"two inner blanks stay", "Bob  Smith", "Bob  Smith"},
      {"ends trimmed", " \t\xFFJane Doe \t\xFF", "Jane Doe"},
      {"tab inside", "Jane\tDoe", "Jane?Doe"},
      {"colour code", "Jane\x1b[0m Doe", "Jane?[0m Doe"},
      {"title string", "\x1b]0;owned\x07Jane", "?]0;owned?Jane"},
      {"clear screen", "\x1b[2J\x1b[HJane", "?[2J?[HJane"},
      {"CR LF, NUL, DEL, end of file mark", std::string("Ja\r\nn\0e\x7f\x1a", 9), "Ja??n?e??"},
      {"CP437 letters kept", "Ren\x82 M\x81ller", "Ren\x82 M\x81ller"},
      {"no-break space inside kept", "Jane\xFF" "Doe", "Jane\xFF" "Doe"},
      {"comma", "Doe, Jane", "Doe; Jane"},
      {"only blanks", " \t\xFF ", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanCallerName(c.raw), c.clean) << c.what;
  }
}

TEST(CallerName, NamesTheBoardKeepsApartStayApart) {
  const std::string forty(kMaxCallerNameLength, 'a');
  // The trailing \x01 must become a visible "?" and not be trimmed like a blank, or the last name
  // would merge with "Jane Doe".
  const std::string names[] = {"Jane Doe", "Jane  Doe", "Jane\tDoe", "Jane\x1b[0m Doe",
                               "Jane\x1b[1m Doe", "Jane Doe\x01"};
  std::set<std::string> cleaned;
  for (const std::string& n : names) cleaned.insert(CleanCallerName(n));
  EXPECT_EQ(cleaned.size(), std::size(names));
  // Long names are never cut into one another: they are refused.
  EXPECT_NE(NameRefusal(CleanCallerName(forty + " Jones")), "");
  // Cutting at the limit would turn both 41-character names into the same forty letters.
  EXPECT_NE(CleanCallerName(forty + "b"), CleanCallerName(forty + "c"));
}

TEST(CallerName, CleanIsStableSoTheCallerIsFoundAgain) {
  for (const std::string raw : {"Doe, Jane", "\x1b[31mJane  Doe", " a,b , c ", "Bob  Smith"}) {
    const std::string once = CleanCallerName(raw);
    EXPECT_EQ(CleanCallerName(raw), once);
    // A name that has been cleaned before may be cleaned again, so " a,b , c " gives "a;b ; c" and
    // then stays that way.
    EXPECT_EQ(CleanCallerName(once), once) << raw;
    EXPECT_EQ(once.find(','), std::string::npos);
  }
}

TEST(CallerName, RefusesEmptyAndTooLongNamesWithALineThatFitsTheScreen) {
  const std::string first_ok(kMaxFirstNameLength, 'f');
  // Each name sits exactly on a limit or below it. The last is 33 letters, a blank and 40 - 33 - 1
  // = 6 letters, so it reaches both limits at once.
  const std::string cases_ok[] = {
      "Jane Doe",
      std::string(kMaxCallerNameLength, 'x').replace(5, 1, " "),
      first_ok,
      first_ok + " " + std::string(kMaxCallerNameLength - kMaxFirstNameLength - 1, 'l'),
  };
  for (const std::string& name : cases_ok) EXPECT_EQ(NameRefusal(name), "") << name;

  // The 41-character name has its blank at index 5, so its first name is short and only the total
  // is over. The 34-letter name has no blank and counts wholly as a first name, although it is
  // under 40.
  struct Refused {
    std::string name;
    const char* says;
  } refused[] = {
      {"", "No name was given."},
      {std::string(kMaxCallerNameLength, 'x').replace(5, 1, " ") + "y",
       "Your name is too long for Tradewyn: 41 characters, 40 at most."},
      {first_ok + "f", "Your first name is too long for Tradewyn: 34 characters, 33 at most."},
  };
  for (const Refused& r : refused) {
    EXPECT_EQ(NameRefusal(r.name), r.says) << r.name;
    EXPECT_LE(NameRefusal(r.name).size(), 79u);
  }
}

TEST(CallerName, SplitAtFirstBlankKeepsTheRestAsGiven) {
  struct Case {
    // Only the first blank is consumed: "Bob  Smith" leaves the second one at the front of the
    // last name.
    std::string name, first, last;
  } cases[] = {
      {"Jane Doe", "Jane", "Doe"},
      {"Mary Ann Lee", "Mary", "Ann Lee"},
      {"Sysop", "Sysop", ""},
      {"Bob  Smith", "Bob", " Smith"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const auto [first, last] = SplitName(c.name);
    EXPECT_EQ(first, c.first) << c.name;
    EXPECT_EQ(last, c.last) << c.name;
  }
}

TEST(CallerName, SplitOfACleanNameJoinsBackToIt) {
  for (const char* raw : {"Jane Doe", "Mary  Ann\tLee", "Sysop", "Doe, Jane", " Bob  Smith "}) {
    const std::string name = CleanCallerName(raw);
    const auto [first, last] = SplitName(name);
    // Without a last name no blank is added. This relies on the cleaned name having no blank at
    // its end, since "Jane " would split like "Jane" and lose it.
    EXPECT_EQ(last.empty() ? first : first + " " + last, name) << raw;
  }
}

}  // namespace
}  // namespace door
