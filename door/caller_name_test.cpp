// Tests of cleaning and splitting the caller's name.
#include "door/caller_name.h"

#include <gtest/gtest.h>

#include <string>

namespace door {
namespace {

struct CleanCase {
  const char* what;
  std::string raw;
  std::string clean;
};

TEST(CallerName, CleanRemovesControlsAndEscapesAndKeepsCp437Letters) {
  const CleanCase cases[] = {
      {"plain", "Jane Doe", "Jane Doe"},
      {"colour codes", "\x1b[1;31mJane\x1b[0m Doe", "Jane Doe"},
      {"cursor moves and clear screen", "\x1b[2J\x1b[HJane\x1b[10;5H Doe", "Jane Doe"},
      {"private CSI", "Jane\x1b[?25l Doe", "Jane Doe"},
      {"two-byte escape", "\x1b" "cJane\x1b" "7 Doe", "Jane Doe"},
      {"charset escape", "\x1b(BJane Doe", "Jane Doe"},
      {"title string", "\x1b]0;owned\x07Jane Doe", "Jane Doe"},
      {"title string ended by ST", "\x1b]0;owned\x1b\\Jane Doe", "Jane Doe"},
      {"unfinished escape at end", "Jane Doe\x1b[1;3", "Jane Doe"},
      {"lone escape at end", "Jane Doe\x1b", "Jane Doe"},
      {"CSI broken off by a letter above 127", "\x1b[1\x82mile", "\x82mile"},
      {"bell backspace DEL NUL", std::string("Ja\x07n\x08" "e\x7f\0 Doe", 12), "Jane Doe"},
      {"CR LF inside", "Jane\r\nDoe", "JaneDoe"},
      {"tab is a blank", "Jane\tDoe", "Jane Doe"},
      {"CP437 letters kept", "Ren\x82 M\x81ller", "Ren\x82 M\x81ller"},
      {"CP437 box characters kept", "\xC9\xCD\xBB", "\xC9\xCD\xBB"},
      {"no-break space is a blank", "\xFFJane\xFF\xFF" "Doe\xFF", "Jane Doe"},
      {"blanks collapsed and trimmed", "   Jane    van   Doe  ", "Jane van Doe"},
      {"comma", "Doe, Jane", "Doe; Jane"},
      {"commas everywhere", ",Jane,,Doe,", ";Jane;;Doe;"},
      {"only escapes", "\x1b[0m\x1b[2J", ""},
      {"only blanks and controls", " \t\x01 \r ", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanCallerName(c.raw), c.clean) << c.what;
  }
}

TEST(CallerName, CleanIsStableSoTheCallerIsFoundAgain) {
  for (const std::string raw : {"Doe, Jane", "\x1b[31mJane  Doe", " a,b , c "}) {
    const std::string once = CleanCallerName(raw);
    EXPECT_EQ(CleanCallerName(raw), once);
    EXPECT_EQ(CleanCallerName(once), once) << raw;
    EXPECT_EQ(once.find(','), std::string::npos);
  }
}

TEST(CallerName, CleanCutsLongNamesWithoutTrailingBlank) {
  const std::string long_name(100, 'x');
  EXPECT_EQ(CleanCallerName(long_name), std::string(kMaxCallerNameLength, 'x'));

  // The cut falls just after a word: no blank is left at the end.
  const std::string word(kMaxCallerNameLength - 1, 'a');
  EXPECT_EQ(CleanCallerName(word + " bcdef"), word);

  // Escape sequences and collapsed blanks do not count towards the length.
  const std::string padded = "\x1b[1m" + std::string(50, ' ') + long_name;
  EXPECT_EQ(CleanCallerName(padded).size(), kMaxCallerNameLength);
}

TEST(CallerName, SplitAtFirstBlank) {
  struct Case {
    std::string name, first, last;
  } cases[] = {
      {"Jane Doe", "Jane", "Doe"},
      {"Mary Ann Lee", "Mary", "Ann Lee"},
      {"Sysop", "Sysop", ""},
      {"  Jane   Doe  ", "Jane", "Doe"},
      {"Jane ", "Jane", ""},
      {"Jane  van  Doe", "Jane", "van  Doe"},
      {"", "", ""},
      {"   ", "", ""},
  };
  for (const auto& c : cases) {
    const auto [first, last] = SplitName(c.name);
    EXPECT_EQ(first, c.first) << c.name;
    EXPECT_EQ(last, c.last) << c.name;
  }
}

TEST(CallerName, SplitOfACleanNameJoinsBackToIt) {
  for (const char* raw : {"Jane Doe", "Mary  Ann\tLee", "Sysop", "Doe, Jane"}) {
    const std::string name = CleanCallerName(raw);
    const auto [first, last] = SplitName(name);
    EXPECT_EQ(last.empty() ? first : first + " " + last, name) << raw;
  }
}

}  // namespace
}  // namespace door
