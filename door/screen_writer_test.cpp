// Colour codes, highlighted keys, line ends and clear screen bytes.
#include "door/screen_writer.h"

#include <gtest/gtest.h>

namespace door {
namespace {

struct CodeCase {
  Colours from;
  bool known;
  Colours to;
  std::string code;
};

TEST(ScreenWriter, ColourCodeSendsOnlyWhatChanges) {
  const CodeCase cases[] = {
      {{7, 0, 0}, false, {7, 0, 0}, "\x1b[0;37m"},
      {{7, 0, 0}, true, {7, 0, 0}, ""},
      {{7, 0, 0}, true, {4, 0, 0}, "\x1b[31m"},             // red is ANSI 31
      {{7, 0, 0}, true, {1, 7, 0}, "\x1b[34;47m"},          // blue on white
      {{4, 0, 0}, true, {3, 0, 1}, "\x1b[1;36m"},           // bold on, cyan
      {{3, 0, 1}, true, {3, 0, 0}, "\x1b[0;36m"},           // bold off: reset, then again
      {{3, 7, 1}, true, {2, 7, 0}, "\x1b[0;32;47m"},        // reset keeps the background
      {{1, 7, 0}, true, {1, 0, 0}, "\x1b[40m"},
      {{6, 0, 0}, true, {5, 0, 0}, "\x1b[35m"},             // brown 33 -> magenta 35
      {{0, 0, 0}, false, {6, 2, 1}, "\x1b[0;1;33;42m"},
  };
  for (const CodeCase& c : cases)
    EXPECT_EQ(ScreenWriter::ColourCode(c.from, c.known, c.to), c.code)
        << c.to.fg << "/" << c.to.bg << "/" << c.to.bright;
}

TEST(ScreenWriter, ScreenInOneColourCarriesOneCode) {
  ScreenWriter w(Charset::kCp437);
  for (int i = 0; i < 20; ++i) {
    w.Text("Line of text", {2, 0, 0});
    w.LineEnd({2, 0, 0});
  }
  const std::string& out = w.pending();
  EXPECT_EQ(out.find("\x1b["), 0u);
  EXPECT_EQ(out.find("\x1b[", 1), std::string::npos);
}

TEST(ScreenWriter, HighlightedKeysInBrightWhiteBracketsInCurrentColour) {
  ScreenWriter w(Charset::kCp437);
  w.Text("Press [ENTER] or [Q]", {1, 0, 0}, true);
  EXPECT_EQ(w.Take(),
            "\x1b[0;34mPress [\x1b[1;37mENTER\x1b[0;34m] or [\x1b[1;37mQ\x1b[0;34m]");
  // Highlighting lasts for that text only.
  w.Text("[no]", {1, 0, 0});
  EXPECT_EQ(w.Take(), "[no]");
}

TEST(ScreenWriter, HighlightKeepsBackgroundAndUnclosedBracketIsPlain) {
  ScreenWriter w(Charset::kCp437);
  w.Text("[A] x[", {0, 7, 0}, true);
  EXPECT_EQ(w.Take(), "\x1b[0;30;47m[\x1b[1;37mA\x1b[0;30;47m] x[");
}

TEST(ScreenWriter, BackgroundGoesBlackBeforeLineEndAndClear) {
  ScreenWriter w(Charset::kCp437);
  w.Text("Title", {1, 7, 0});
  w.LineEnd({1, 0, 0});
  w.Text("next", {1, 0, 0});
  EXPECT_EQ(w.Take(), "\x1b[0;34;47mTitle\x1b[40m\r\nnext");
  w.ClearScreen({1, 0, 0});
  EXPECT_EQ(w.Take(), "\x1b[2J\x1b[H");
}

TEST(ScreenWriter, AsciiCallerGetsNoEscapes) {
  ScreenWriter w(Charset::kAscii);
  w.Text("\xc9\xcd\xbb [X]", {3, 7, 1}, true);
  w.LineEnd({3, 0, 0});
  w.ClearScreen({3, 0, 0});
  w.EraseCharacter();
  EXPECT_EQ(w.Take(), "+=+ [X]\r\n\r\n\f\b \b");
}

}  // namespace
}  // namespace door
