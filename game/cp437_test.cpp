// CP437 and UTF-8: every byte of the upper half goes to UTF-8 and back.
#include "game/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, EveryByteGoesToUtf8AndBack) {
  std::string all;
  for (int b = 0x20; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(game::Cp437(game::Utf8(all)), all);
  EXPECT_EQ(game::Utf8("Jos\x82 M\x81ller \xB1\xDB"), "Jos\u00e9 M\u00fcller \u2592\u2588");
}

}  // namespace
