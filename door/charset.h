// The characters sent to the caller and read back.
//
// The game's text is code page 437, one byte one column. A CP437 terminal
// gets the bytes as they are; a UTF-8 terminal gets them translated
// (base/text.h); an ASCII caller gets plain ASCII stand-ins for box, block
// and accented characters. Typed text goes the other way: UTF-8 back to
// CP437, anything unknown or malformed as "?".
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/text.h"

namespace door {

enum class Charset { kCp437, kUtf8, kAscii };

// The name a sysop reads in a message ("CP437", "UTF-8", "ASCII").
const char* CharsetName(Charset charset);

// True when the locale in the environment (LC_ALL, LC_CTYPE, LANG) names
// UTF-8. The process locale itself is left alone.
bool LocaleIsUtf8();

// CP437 byte -> bytes for the caller's terminal.
class OutputTable {
 public:
  explicit OutputTable(Charset charset);

  Charset charset() const { return charset_; }

  // Appends `cp437` translated to `out`.
  void Translate(std::string_view cp437, std::string& out) const;
  const std::string& operator[](unsigned char byte) const { return glyphs_[byte]; }

 private:
  Charset charset_;
  std::array<std::string, 256> glyphs_;
};

// Bytes typed by the caller -> CP437 bytes, one at a time.
class InputDecoder {
 public:
  explicit InputDecoder(Charset charset);

  // Feeds one byte; appends to `out` the CP437 bytes it completes: none,
  // one, or two when it cuts a UTF-8 sequence short (a "?" for the broken
  // sequence, then the byte's own). In UTF-8 mode a character without a
  // CP437 form gives "?" and never a control byte. ASCII callers' bytes
  // above 127 are dropped.
  void Feed(unsigned char byte, std::string& out);
  // The typing is over: a UTF-8 sequence left open appends one "?".
  void Finish(std::string& out);

 private:
  Charset charset_;
  base::Utf8Decoder utf8_;
};

}  // namespace door
