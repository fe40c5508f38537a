// The settings files' lines as every reader of them gets them.
#include "base/ini_text.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(IniLines, SplitsKeysValuesAndSectionsAndPassesOverTheRest) {
  // Ten lines, three of them passed over: two comments and a blank one. Both kinds of line end
  // occur, and the last line has none, so the end of the text must close a line too.
  const std::vector<IniLine> lines = IniLines(
      "; a comment\r\n"
      "  Credit1 =  Harbour BBS \t\r\n"
      "\n"
      "# another\n"
      "[League] \n"
      "name=A = B\n"
      "no value here\n"
      "= lone\n"
      "[Other]\n"
      "last = 1");
  // Stops the test on a mismatch, since the loop below indexes `want` by the count of `lines`.
  ASSERT_EQ(lines.size(), 7u);
  const struct {
    int number;
    const char* text;
    bool isSection;
    const char* section;
    bool hasValue;
    const char* key;
    const char* value;
  } want[] = {
      {2, "Credit1 =  Harbour BBS", false, "", true, "Credit1", "Harbour BBS"},
      {5, "[League]", true, "[league]", false, "[League]", ""},
      {6, "name=A = B", false, "[league]", true, "name", "A = B"},
      {7, "no value here", false, "[league]", false, "no value here", ""},
      {8, "= lone", false, "[league]", true, "", "lone"},
      {9, "[Other]", true, "[other]", false, "[Other]", ""},
      {10, "last = 1", false, "[other]", true, "last", "1"},
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(want[i].text);
    EXPECT_EQ(lines[i].number, want[i].number);
    EXPECT_EQ(lines[i].text, want[i].text);
    EXPECT_EQ(lines[i].isSection, want[i].isSection);
    EXPECT_EQ(lines[i].section, want[i].section);
    EXPECT_EQ(lines[i].hasValue, want[i].hasValue);
    EXPECT_EQ(lines[i].key, want[i].key);
    EXPECT_EQ(lines[i].value, want[i].value);
  }
  EXPECT_TRUE(IniLines("").empty());
  EXPECT_TRUE(IniLines(" \t\r\n;x\n").empty());
}

TEST(IniText, TrimTakesTheBlanksAtTheEndsOnly) {
  EXPECT_EQ(Trim(" \t a b \r"), "a b");
  // LF is not among the default blanks, so it stays; naming it in `blanks` takes it too.
  EXPECT_EQ(Trim(" \r\n"), "\n");
  EXPECT_EQ(Trim(" \r\n", " \t\r\n"), "");
  // The byte 0xC4 is outside A to Z and must stay, as must the underscore, whose code lies between
  // the two letter ranges.
  EXPECT_EQ(AsciiLower("HOST_Key\xC4"), "host_key\xC4");
}

}  // namespace
}  // namespace base
