// Line editing of typed bytes: backspace, limits, controls, escapes, line ends.
#include "door/line_editor.h"

#include <gtest/gtest.h>

#include <vector>

namespace door {
namespace {

// Feeds `typed` and returns the lines entered, plus what was left unfinished.
std::vector<std::string> Lines(const std::string& typed) {
  // One editor takes the whole string, so the memory of a CR carries into the next line: in
  // "a\r\nb\r\n" the LF after "a" adds no empty line.
  LineEditor editor;
  std::vector<std::string> lines;
  for (char c : typed) {
    if (editor.Feed(c) == LineEditor::Effect::kEnter) {
      // Feed leaves the text in place at Enter, so it must be copied before Reset clears it.
      lines.push_back(editor.text());
      editor.Reset();
    }
  }
  if (!editor.text().empty()) lines.push_back("unfinished:" + editor.text());
  return lines;
}

struct Case {
  const char* name;
  // A std::string, not a char pointer, because some cases hold NULs; those pass their length
  // explicitly.
  std::string typed;
  std::vector<std::string> lines;
};

TEST(LineEditor, EditsAndEndsLines) {
  // Literals are split after \x7f and \x1a because a hex escape would take the following "c" or
  // "b" as another digit.
  const Case cases[] = {
      {"plain", "buy\r", {"buy"}},
      {"backspace and delete", "abx\b\x7f" "c\r", {"ac"}},
      {"backspace on empty line", "\b\b\x7fok\n", {"ok"}},
      {"CR LF is one Enter", "a\r\nb\r\n", {"a", "b"}},
      {"CR NUL is one Enter", std::string("a\r\0b\r\0", 6), {"a", "b"}},
      {"lone LF", "a\nb\n", {"a", "b"}},
      {"CR CR is two Enters", "\r\r", {"", ""}},
      {"NUL ignored", std::string("a\0b\r", 4), {"ab"}},
      {"controls ignored", "a\x01\x07\t\x1a" "b\r", {"ab"}},
      {"arrow keys dropped whole", "a\x1b[A\x1b[1;5Cb\x1bOPc\r", {"abc"}},
      {"Alt+key dropped", "a\x1bxb\r", {"ab"}},
      {"lone ESC before Enter", "a\x1b\r", {"a"}},
      {"CP437 letters kept", "caf\x82\r", {"caf\x82"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.typed), c.lines) << c.name;
}

TEST(LineEditor, KeepsAtMost80Characters) {
  LineEditor editor;
  // Five more than kMaxLength; the surplus yields kNothing and leaves the text alone.
  std::string typed(85, 'x');
  int added = 0;
  for (char c : typed)
    if (editor.Feed(c) == LineEditor::Effect::kAdded) ++added;
  EXPECT_EQ(added, 80);
  EXPECT_EQ(editor.text(), std::string(80, 'x'));
  // Erasing takes the full line from 80 to 79, which makes room for exactly one more character.
  EXPECT_EQ(editor.Feed('\b'), LineEditor::Effect::kErased);
  EXPECT_EQ(editor.Feed('y'), LineEditor::Effect::kAdded);
  EXPECT_EQ(editor.text(), std::string(79, 'x') + "y");
}

TEST(LineEditor, LineFeedAfterCrIsSwallowedInTheNextLine) {
  LineEditor editor;
  EXPECT_EQ(editor.Feed('\r'), LineEditor::Effect::kEnter);
  editor.Reset();
  // Reset keeps after_cr_, so this LF is swallowed and clears it; the second LF then counts as an
  // Enter.
  EXPECT_EQ(editor.Feed('\n'), LineEditor::Effect::kNothing);
  EXPECT_EQ(editor.Feed('\n'), LineEditor::Effect::kEnter);
}

}  // namespace
}  // namespace door
