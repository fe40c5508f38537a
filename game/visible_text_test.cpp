// Control bytes of file text show as '?'; everything else stays.
#include "game/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VisibleText, EachControlByteBecomesAQuestionMarkAndNothingElseChanges) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text = "a" + std::string(1, static_cast<char>(byte)) + "b";
    const bool control = byte < 0x20 || byte == 0x7F;
    EXPECT_EQ(game::VisibleText(text), control ? "a?b" : text) << byte;
  }
  EXPECT_EQ(game::VisibleText("\x1b]52;c;aGk=\x07"), "?]52;c;aGk=?");
  EXPECT_EQ(game::VisibleText(""), "");
}

}  // namespace
