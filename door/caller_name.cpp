// Cleaning and splitting the caller's name (see caller_name.h for the rules).
#include "door/caller_name.h"

namespace door {
namespace {

constexpr char kEsc = 0x1B;
constexpr char kBel = 0x07;

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Index just past the escape sequence that starts at name[i] (an ESC).
std::size_t SkipEscape(std::string_view name, std::size_t i) {
  const std::size_t n = name.size();
  ++i;
  if (i >= n) return n;
  const unsigned char kind = static_cast<unsigned char>(name[i]);
  if (kind == '[') {  // CSI: parameters, intermediates, one final byte
    for (++i; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      if (c >= 0x40 && c <= 0x7E) return i + 1;
      if (c < 0x20 || c > 0x3F) return i;  // broken off: keep what follows
    }
    return n;
  }
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    for (++i; i < n; ++i) {  // a string, ended by BEL or ESC backslash
      if (name[i] == kBel) return i + 1;
      if (name[i] == kEsc) return (i + 1 < n && name[i + 1] == '\\') ? i + 2 : i;
    }
    return n;
  }
  while (i < n && name[i] >= 0x20 && name[i] <= 0x2F) ++i;  // intermediates
  return i < n ? i + 1 : n;
}

}  // namespace

std::string CleanCallerName(std::string_view raw) {
  std::string out;
  bool blank_pending = false;
  for (std::size_t i = 0; i < raw.size();) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == kEsc) {
      i = SkipEscape(raw, i);
      continue;
    }
    ++i;
    if (c == ' ' || c == '\t' || c == 0xFF) {  // 0xFF: CP437 no-break space
      blank_pending = !out.empty();
      continue;
    }
    if (IsControl(c)) continue;
    if (out.size() + (blank_pending ? 1 : 0) >= kMaxCallerNameLength) break;
    if (blank_pending) out += ' ';
    blank_pending = false;
    out += c == ',' ? ';' : static_cast<char>(c);
  }
  return out;
}

std::pair<std::string, std::string> SplitName(std::string_view name) {
  auto trim = [](std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::string_view{};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
  };
  name = trim(name);
  const auto blank = name.find(' ');
  if (blank == std::string_view::npos) return {std::string(name), {}};
  return {std::string(name.substr(0, blank)),
          std::string(trim(name.substr(blank + 1)))};
}

}  // namespace door
