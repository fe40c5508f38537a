// CP437 passthrough, UTF-8 and ASCII translation, typed UTF-8 back to CP437.
#include "door/charset.h"

#include <gtest/gtest.h>

namespace door {
namespace {

// Checks both directions of translation between code page 437 and the terminal, then the choice of
// UTF-8 from the environment. Out sends a whole string through a fresh OutputTable, while Typed
// feeds a fresh InputDecoder byte by byte, so no test inherits a half-read sequence from another.
std::string Out(Charset charset, std::string_view cp437) {
  std::string out;
  OutputTable(charset).Translate(cp437, out);
  return out;
}

TEST(Charset, Cp437PassesEveryByteAsItIs) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Out(Charset::kCp437, all), all);
}

TEST(Charset, Utf8TranslatesBoxBlocksAndArrows) {
  EXPECT_EQ(Out(Charset::kUtf8, "\xc9\xcd\xbb\xba\xc8\xbc"), "╔═╗║╚╝");
  EXPECT_EQ(Out(Charset::kUtf8, "\xda\xc4\xbf\xb3\xc0\xd9"), "┌─┐│└┘");
  EXPECT_EQ(Out(Charset::kUtf8, "\xdb\xdc\xdf\xb0\xb1\xb2"), "█▄▀░▒▓");
  EXPECT_EQ(Out(Charset::kUtf8, "\x10 \x11 \x82 $ \xff"), "► ◄ é $ \u00a0");
}

TEST(Charset, AsciiKeepsEveryByteBelow128AndOneColumn) {
  OutputTable table(Charset::kAscii);
  // Starts at 0x20 because control bytes other than the two arrows translate to nothing in ASCII;
  // 0x7F is skipped for the same reason.
  for (int b = 0x20; b < 256; ++b) {
    const std::string& g = table[static_cast<unsigned char>(b)];
    if (b == 0x7F) continue;
    ASSERT_EQ(g.size(), 1u) << b;
    EXPECT_LT(static_cast<unsigned char>(g[0]), 128) << b;
  }
  // Nine bytes give eight characters: the escape byte at the end vanishes, so no colour code can
  // start.
  EXPECT_EQ(Out(Charset::kAscii, "\xc9\xcd\xbb\xb3\xc4\xdb\x10\x11\x1b"), "+=+|-#><");
}

// With `finish` false the decoder is left as it stands after the last byte, which shows what an
// open sequence has produced so far.
std::string Typed(Charset charset, std::string_view bytes, bool finish = false) {
  InputDecoder decoder(charset);
  std::string got;
  for (const unsigned char c : bytes) decoder.Feed(c, got);
  if (finish) decoder.Finish(got);
  return got;
}

TEST(Charset, TypedUtf8BecomesCp437AndUnknownAQuestionMark) {
  EXPECT_EQ(Typed(Charset::kUtf8, "a\u00e9\u20ac\u256c\u25ba"), "a\x82?\xce?");  // no arrow byte
}

// A broken sequence costs one "?" and never the character after it.
TEST(Charset, TypedMalformedUtf8CostsOneQuestionMarkEach) {
  // The byte that breaks a sequence is looked at afresh: the blank after \xe9 survives. After \xed
  // only 80 to 9F may follow, so \xa0 breaks it and then counts as a stray byte itself, as does
  // \x80, making three.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\xe2\x82x", "?x"},
      {"Ren\xe9 Smith", "Ren? Smith"},
      {"\xc3\r", "?\r"},
      {"\xed\xa0\x80", "???"},  // surrogate
      {"\xf4\x90\x80\x80", "????"},
      {"\xc0\xaf", "??"},
  };
  for (const auto& [bytes, cp437] : cases) EXPECT_EQ(Typed(Charset::kUtf8, bytes), cp437) << bytes;
  EXPECT_EQ(Typed(Charset::kUtf8, "Caf\xc3"), "Caf");
  EXPECT_EQ(Typed(Charset::kUtf8, "Caf\xc3", /*finish=*/true), "Caf?");
}

TEST(Charset, AsciiCallerBytesAbove127AreDroppedAndCp437PassesThrough) {
  EXPECT_EQ(Typed(Charset::kAscii, "\xc9" "a"), "a");
  EXPECT_EQ(Typed(Charset::kCp437, "\xc9" "a\x10"), "\xc9" "a\x10");
}

TEST(Charset, LocaleDecidesConsoleUtf8) {
  const char* saved[3];
  const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  // Copies are needed because setenv and unsetenv may invalidate what getenv returned; `saved`
  // then only tells whether the variable was set.
  std::string keep[3];
  for (int i = 0; i < 3; ++i) {
    saved[i] = getenv(names[i]);
    if (saved[i]) keep[i] = saved[i];
    unsetenv(names[i]);
  }
  setenv("LANG", "en_GB.UTF-8", 1);
  EXPECT_TRUE(LocaleIsUtf8());
  setenv("LC_ALL", "C", 1);  // LC_ALL wins
  EXPECT_FALSE(LocaleIsUtf8());
  unsetenv("LC_ALL");
  // This spelling has no hyphen; hyphens and case are ignored in the comparison.
  setenv("LC_CTYPE", "de_DE.utf8", 1);
  EXPECT_TRUE(LocaleIsUtf8());
  // The environment belongs to the whole test process. The checks above are EXPECT, not ASSERT, so
  // a failure still reaches this loop.
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) setenv(names[i], keep[i].c_str(), 1);
    else unsetenv(names[i]);
  }
}

}  // namespace
}  // namespace door
