// UTF-8 literals to CP437 bytes, for the game's box and block characters.
#include "game/cp437.h"

#include "base/text.h"

namespace game {

std::string Cp437(std::string_view utf8) { return base::Utf8ToCp437(utf8); }

std::string Repeat(std::string_view utf8_char, int count) {
  const std::string one = Cp437(utf8_char);
  std::string out;
  for (int i = 0; i < count; ++i) out += one;
  return out;
}

}  // namespace game
