// Checked UTF-8 decoding, the CP437 table both ways.
#include "base/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <string>

namespace base {
namespace {

// The code points decoded, in hex and apart: "41 FFFD".
std::string Decode(std::string_view utf8) {
  Utf8Decoder decoder;
  std::string out;
  const auto add = [&](char32_t cp) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%s%X", out.empty() ? "" : " ", static_cast<unsigned>(cp));
    out += hex;
  };
  for (const char c : utf8)
    for (const char32_t cp : decoder.Feed(static_cast<unsigned char>(c))) add(cp);
  // Without this a text cut short at its end would decode as if the open sequence had never been
  // there.
  if (decoder.Finish()) add(kReplacement);
  return out;
}

// Cases sit on both sides of an edge where they can. The number of replacements matters as well:
// in E0 9F BF the 9F is below the A0 that E0 demands, so E0 is given up, and 9F and BF then count
// as strays, three in all.
TEST(Utf8Decoder, EachEdgeOfTheWellFormedRangesHolds) {
  struct Case {
    const char* utf8;
    const char* code_points;
  };
  const Case cases[] = {
      {"\x7F", "7F"},
      {"\xC2\x80", "80"},
      {"\xC1\xBF", "FFFD FFFD"},  // overlong two-byte form
      {"\xDF\xBF", "7FF"},
      {"\xE0\xA0\x80", "800"},
      {"\xE0\x9F\xBF", "FFFD FFFD FFFD"},  // overlong three-byte form
      {"\xED\x9F\xBF", "D7FF"},
      {"\xED\xA0\x80", "FFFD FFFD FFFD"},  // surrogate
      {"\xEE\x80\x80", "E000"},
      {"\xEF\xBF\xBF", "FFFF"},
      {"\xF0\x90\x80\x80", "10000"},
      {"\xF0\x8F\xBF\xBF", "FFFD FFFD FFFD FFFD"},  // overlong four-byte form
      {"\xF4\x8F\xBF\xBF", "10FFFF"},
      {"\xF4\x90\x80\x80", "FFFD FFFD FFFD FFFD"},  // above U+10FFFF
      {"\xF5\x80\x80\x80", "FFFD FFFD FFFD FFFD"},
      {"\xFF", "FFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.utf8), c.code_points) << c.utf8;
}

// F1 80 80 is cut by E1, E1 80 by C2, and C2 by 62: three replacements, however many bytes each
// piece had. The later 80 and BF stand alone and cost one each.
TEST(Utf8Decoder, OneReplacementForEachMaximalInvalidSubpart) {
  // The example of the Unicode standard, chapter 3.
  EXPECT_EQ(Decode("\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"),
            "61 FFFD FFFD FFFD 62 FFFD 63 FFFD FFFD 64");
}

TEST(Utf8Decoder, TheByteThatCutsASequenceShortComesWithItsReplacement) {
  Utf8Decoder decoder;
  EXPECT_EQ(decoder.Feed(0xC3).size, 0u);
  const Decoded d = decoder.Feed('x');
  ASSERT_EQ(d.size, 2u);
  EXPECT_EQ(d.chars[0], kReplacement);
  EXPECT_EQ(d.chars[1], U'x');
  // The 'x' both ended the broken sequence and stood for itself, so nothing is left open.
  EXPECT_FALSE(decoder.Finish());
  decoder.Feed(0xE2);
  EXPECT_TRUE(decoder.Finish());
}

TEST(Utf8ToCp437, MalformedTextCostsOneQuestionMarkAndNothingAfterIt) {
  struct Case {
    const char* utf8;
    const char* cp437;
  };
  const Case cases[] = {
      {"Caf\xE9 Bourse", "Caf? Bourse"},  // Latin-1 e acute
      {"Ren\xE9 Smith", "Ren? Smith"},
      {"Caf\xC3", "Caf?"},  // cut short at the end
      {"Caf\xC3\xA9", "Caf\x82"},
      {"\xE2\x82x", "?x"},
      {"a\xF0\x9F\x98", "a?"},
      {"\xC0\xAF/", "??" "/"},        // overlong slash
      {"\xED\xA0\x80!", "???" "!"},   // surrogate
      {"\xF4\x90\x80\x80.", "????."},  // above U+10FFFF
      {"\xF0\x9F\x98\x80 ok", "? ok"},  // well formed, not in CP437
      {"\xE2\x82\xAC 5", "? 5"},       // euro sign
      {"\xE2\x96\xBA\xE2\x97\x84", "\x10\x11"},
      {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "\xC9\xCD\xBB"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
}

TEST(Cp437ToUtf8, EveryByteGoesToValidUtf8AndBack) {
  std::string all;
  // Built byte by byte because the text starts with a NUL, where a plain literal converted to a
  // string would end.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = Cp437ToUtf8(all);
  EXPECT_EQ(Decode(utf8).find("FFFD"), std::string::npos);
  // Holds only if no code point stands twice in the table, since the search returns the first
  // match. Bytes 16 and 17 travel as control characters here, not as the arrows that also map to
  // them.
  EXPECT_EQ(Utf8ToCp437(utf8), all);
  EXPECT_EQ(Cp437ToUtf8("Jos\x82 M\x81ller \xB1\xDB \x1B[0m"),
            "Jos\u00e9 M\u00fcller \u2592\u2588 \x1B[0m");
}

TEST(Cp437ToUtf8, UpperHalfIsTheSystemsCodePage437) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  // iconv_open reports failure as -1 cast to its handle type, not as a null handle.
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no CP437 here";
  for (int b = 0x80; b <= 0xFF; ++b) {
    char in = static_cast<char>(b);
    char out[8];
    // iconv moves these pointers and counts as it converts, so they are set afresh for each byte;
    // afterwards out_ptr marks the end of what was written.
    char* in_ptr = &in;
    char* out_ptr = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ASSERT_NE(iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left), static_cast<std::size_t>(-1));
    EXPECT_EQ(Cp437ToUtf8(std::string(1, in)), std::string(out, out_ptr)) << b;
  }
  iconv_close(cd);
}

TEST(AppendUtf8, EachLengthBoundaryDecodesBack) {
  // The values are the last and first of each encoded length. The decoder refuses overlong forms,
  // so a character written with too many bytes would come back as FFFD.
  for (const char32_t cp : {0x7FU, 0x80U, 0x7FFU, 0x800U, 0xFFFFU, 0x10000U, 0x10FFFFU}) {
    std::string utf8;
    AppendUtf8(cp, utf8);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(cp));
    EXPECT_EQ(Decode(utf8), hex);
  }
}

}  // namespace
}  // namespace base
