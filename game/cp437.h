// Readable spelling of code page 437 text in the source.
//
// The game's text is CP437 bytes, one byte one screen column, as in the data
// files. Sources spell box and block characters in UTF-8 for readability;
// Cp437() turns such a literal into the bytes the game prints. Text from
// outside the source goes through base/text.h directly.
#pragma once

#include <string>
#include <string_view>

namespace game {

// A UTF-8 literal in CP437 (base::Utf8ToCp437): a character that CP437
// lacks becomes "?", the arrows U+25BA and U+25C4 bytes 16 and 17.
std::string Cp437(std::string_view utf8);

// `count` copies of the CP437 character spelled `utf8_char`.
std::string Repeat(std::string_view utf8_char, int count);

}  // namespace game
