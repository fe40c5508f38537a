// The characters sent to the caller and read back.
//
// The game's text is code page 437, one byte one column. A CP437 terminal
// gets the bytes as they are; a UTF-8 terminal gets them translated (the
// table is built once from iconv); an ASCII caller gets plain ASCII stand-ins
// for box, block and accented characters. Typed text goes the other way:
// UTF-8 back to CP437, anything unknown as "?".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace door {

enum class Charset { kCp437, kUtf8, kAscii };

// The name a sysop reads in a message ("CP437", "UTF-8", "ASCII").
const char* CharsetName(Charset charset);

// True when the locale in the environment (LC_ALL, LC_CTYPE, LANG) names
// UTF-8. The process locale itself is left alone.
bool LocaleIsUtf8();

// CP437 text -> UTF-8, for the sysop's log. Bytes below 0x80 stay as they
// are; when iconv cannot translate CP437, the upper half becomes '?', so the
// result is always valid UTF-8.
std::string Cp437ToUtf8(std::string_view cp437);

// CP437 byte -> bytes for the caller's terminal.
class OutputTable {
 public:
  explicit OutputTable(Charset charset);

  // False when UTF-8 was asked for but iconv cannot translate CP437; the
  // table then passes CP437 through.
  bool ok() const { return ok_; }
  Charset charset() const { return charset_; }

  // Appends `cp437` translated to `out`.
  void Translate(std::string_view cp437, std::string& out) const;
  const std::string& operator[](unsigned char byte) const { return glyphs_[byte]; }

 private:
  Charset charset_;
  bool ok_ = true;
  std::array<std::string, 256> glyphs_;
};

// Bytes typed by the caller -> CP437 bytes, one at a time.
class InputDecoder {
 public:
  explicit InputDecoder(Charset charset);

  // Feeds one byte; returns the CP437 byte it completes, if any. In UTF-8
  // mode a character without a CP437 form (or a broken sequence) gives "?".
  // ASCII callers' bytes above 127 are dropped.
  std::optional<char> Feed(unsigned char byte);

 private:
  char FromCodePoint(std::uint32_t cp) const;

  Charset charset_;
  std::unordered_map<std::uint32_t, char> upper_half_;  // code point -> 0x80..0xFF
  std::uint32_t code_point_ = 0;
  int continuation_left_ = 0;
};

}  // namespace door
