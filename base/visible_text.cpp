// Control bytes shown as '?'.
#include "base/visible_text.h"

namespace base {

std::string VisibleText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

}  // namespace base
