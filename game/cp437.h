// Readable spelling of code page 437 text in the source.
//
// The game's text is CP437 bytes, one byte one screen column, as in the data
// files. Sources spell box and block characters in UTF-8 for readability;
// Cp437() turns such a literal into the bytes the game prints.
#pragma once

#include <string>
#include <string_view>

namespace game {

// Converts UTF-8 text to CP437. ASCII passes through; a character that CP437
// lacks becomes "?". The arrows U+25BA and U+25C4 become bytes 16 and 17.
std::string Cp437(std::string_view utf8);

// Converts CP437 bytes to UTF-8, for a sysop's UTF-8 console or log. Bytes
// below 128 pass through.
std::string Utf8(std::string_view cp437);

// `count` copies of the CP437 character spelled `utf8_char`.
std::string Repeat(std::string_view utf8_char, int count);

}  // namespace game
