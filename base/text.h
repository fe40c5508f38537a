// Text between code page 437 and UTF-8.
//
// The game's text is CP437 bytes, one byte one screen column. Text from
// outside (a sysop's twy.ini, a console, a UTF-8 caller) is UTF-8 and may be
// malformed; it is decoded with every byte checked, and each malformed
// piece costs one '?' and never the characters after it: one replacement
// per maximal invalid subpart, as Unicode and WHATWG recommend.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// What a malformed piece of UTF-8 decodes to.
inline constexpr char32_t kReplacement = 0xFFFD;

// The characters one byte of UTF-8 completes: none, one, or a replacement
// for the sequence the byte cut short followed by the byte's own character.
struct Decoded {
  std::array<char32_t, 2> chars{};
  std::size_t size = 0;

  const char32_t* begin() const { return chars.data(); }
  const char32_t* end() const { return chars.data() + size; }
};

// UTF-8 one byte at a time. Overlong forms, surrogates, code points above
// U+10FFFF, stray continuation bytes and sequences cut short each give one
// kReplacement per maximal invalid subpart.
class Utf8Decoder {
 public:
  Decoded Feed(unsigned char byte);
  // Ends the text: true (one replacement) when a sequence was left open.
  bool Finish();

 private:
  char32_t code_point_ = 0;
  int continuation_left_ = 0;
  unsigned char lowest_ = 0x80;  // range of the next continuation byte
  unsigned char highest_ = 0xBF;
};

// The CP437 byte of a character; '?' for one CP437 lacks. ASCII stays as it
// is; the arrows U+25BA and U+25C4 become bytes 16 and 17.
char Cp437Byte(char32_t code_point);

// Appends the UTF-8 form of a Unicode scalar value.
void AppendUtf8(char32_t code_point, std::string& out);

// UTF-8 text -> CP437, checked as above.
std::string Utf8ToCp437(std::string_view utf8);

// CP437 text -> UTF-8, always valid. Bytes below 128 stay as they are
// (control bytes and escape sequences included).
std::string Cp437ToUtf8(std::string_view cp437);

}  // namespace base
