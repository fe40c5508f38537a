// Colour codes, highlighted keys, line ends and clear screen bytes.
#include "door/screen_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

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
      {{2, 5, 0}, true, {3, 0, 1}, "\x1b[0;1;36m"},         // a reset is shorter than 1;36;40
      {{2, 5, 0}, true, {3, 0, 0}, "\x1b[0;36m"},           // than 36;40, by one byte
      {{2, 5, 0}, true, {2, 0, 0}, "\x1b[40m"},             // a tie keeps the change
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

TEST(ScreenWriter, BlankNeedsOnlyItsBackground) {
  ScreenWriter w(Charset::kCp437);
  w.Text("A", {4, 0, 0});
  w.Text("  ", {2, 0, 1});  // bold green blanks look like red ones
  w.Text("B", {4, 0, 0});
  EXPECT_EQ(w.Take(), "\x1b[0;31mA  B");
}

TEST(ScreenWriter, ChangesWithNothingDrawnBetweenGoAsOne) {
  ScreenWriter w(Charset::kCp437);
  w.Text("a", {7, 0, 0});
  w.Text(" x", {2, 3, 0});  // the blank gets the whole change, not 43 and then 32
  w.LineEnd({2, 0, 0});
  w.Text("y", {2, 0, 1});   // black again and bold, in one code before the line end
  EXPECT_EQ(w.Take(), "\x1b[0;37ma\x1b[32;46m x\x1b[1;40m\r\ny");
  // Colours set with nothing drawn in them send nothing.
  w.Text("", {5, 5, 0});
  w.Text(" ", {3, 0, 1});
  w.LineEnd({3, 0, 0});
  w.Text("z", {3, 0, 1});
  EXPECT_EQ(w.Take(), " \r\n\x1b[36mz");
}

TEST(ScreenWriter, BackgroundStillBlackAtAFlushBeforeLineEnd) {
  ScreenWriter w(Charset::kCp437);
  w.Text("Title", {1, 7, 1});
  w.LineEnd({1, 0, 0});
  // Flushed before the next text: the code nearest the colours last set.
  EXPECT_EQ(w.Take(), "\x1b[0;1;34;47mTitle\x1b[0;34m\r\n");
  w.Text("n", {1, 0, 0});
  EXPECT_EQ(w.Take(), "n");
}

// What a terminal shows of the writer's bytes: the cells drawn, and the
// background each line end and clear fills with. A blank's foreground and
// bold do not show.
struct Cell {
  char c;
  int fg, bg, bold;
  bool operator==(const Cell& o) const {
    return c == o.c && bg == o.bg && (c == ' ' || (fg == o.fg && bold == o.bold));
  }
};

struct Shown {
  std::map<std::pair<int, int>, Cell> cells;
  std::vector<int> fills;
  bool sgr22 = false;
  bool operator==(const Shown&) const = default;
};

// Bytes on a terminal whose colours before them were fg/bg/bold.
Shown Show(const std::string& bytes, Cell start) {
  Shown s;
  Cell pen = start;
  int row = 0, col = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1b') {
      const std::size_t end = bytes.find_first_of("mJH", i);
      const std::string params = bytes.substr(i + 2, end - i - 2);
      if (bytes[end] == 'J') {
        s.cells.clear();
        s.fills.push_back(pen.bg);
      } else if (bytes[end] == 'H') {
        row = col = 0;
      } else {
        std::size_t at = 0;
        for (;;) {
          const std::size_t semi = std::min(params.find(';', at), params.size());
          const int p = std::stoi(params.substr(at, semi - at));
          if (p == 0) pen = {0, 8, 0, 0};  // 8: the terminal's default foreground
          if (p == 1) pen.bold = 1;
          if (p == 22) s.sgr22 = true;
          if (p >= 30 && p <= 37) pen.fg = p - 30;
          if (p >= 40 && p <= 47) pen.bg = p - 40;
          if (semi == params.size()) break;
          at = semi + 1;
        }
      }
      i = end;
    } else if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      ++row;
      s.fills.push_back(pen.bg);
    } else if (c == '\b') {
      --col;
    } else {
      Cell cell = pen;
      cell.c = c;
      s.cells[{row, col++}] = cell;
    }
  }
  return s;
}

// The writer as it was: every change of colour sent when text is written.
class EveryChange {
 public:
  void Text(std::string_view text, const Colours& c) {
    if (text.empty()) return;
    Set(c);
    out += text;
  }
  void Drop(const Colours& next) {
    if (known_ && now_.bg != 0) Set(next);
  }
  void Set(const Colours& c) {
    out += ScreenWriter::ColourCode(now_, known_, c);
    now_ = c;
    known_ = true;
  }
  std::string out;

 private:
  Colours now_;
  bool known_ = false;
};

TEST(ScreenWriter, DrawsTheCellsOfEveryChangeSentAtOnce) {
  std::mt19937 random(20);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int trial = 0; trial < 3000; ++trial) {
    ScreenWriter w(Charset::kCp437);
    EveryChange reference;
    std::string written;
    for (int op = 0; op < 30; ++op) {
      const Colours c{pick(8), pick(3) == 0 ? pick(8) : 0, pick(2)};
      switch (pick(7)) {
        case 0:
          w.LineEnd({c.fg, 0, 0});
          reference.Drop({c.fg, 0, 0});
          reference.out += "\r\n";
          break;
        case 1:
          w.ClearScreen({c.fg, 0, 0});
          reference.Drop({c.fg, 0, 0});
          reference.out += "\x1b[2J\x1b[H";
          break;
        case 2:
          w.EraseCharacter();
          reference.out += "\b \b";
          break;
        case 3:
          written += w.Take();
          break;
        default: {
          std::string text;
          for (int n = pick(4); n > 0; --n) text += " ab"[pick(3)];
          w.Text(text, c);
          reference.Text(text, c);
        }
      }
    }
    written += w.Take();
    for (const Cell start : {Cell{0, 5, 6, 1}, Cell{0, 2, 0, 0}}) {
      const Shown got = Show(written, start);
      ASSERT_FALSE(got.sgr22) << written;
      ASSERT_TRUE(got == Show(reference.out, start))
          << "trial " << trial << "\nwriter:    " << written << "\nreference: " << reference.out;
    }
  }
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
