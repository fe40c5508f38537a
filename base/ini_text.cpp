// Splitting the settings files' lines.
#include "base/ini_text.h"

namespace base {

std::string_view Trim(std::string_view text, std::string_view blanks) {
  const auto first = text.find_first_not_of(blanks);
  // Empty or all-blank text ends here, as substr from npos would throw.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::vector<IniLine> IniLines(std::string_view text) {
  std::vector<IniLine> lines;
  std::string section;
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(at, end - at));
    // A last line without a LF sets this beyond the size, which ends the loop; a final LF adds no
    // empty line.
    at = end + 1;
    // Counted before the skip below, so the numbers match the file's own lines.
    ++number;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    IniLine& taken = lines.emplace_back();
    taken.number = number;
    taken.text = line;
    taken.isSection = line[0] == '[';
    // Set before it is copied, so a section line carries its own name, brackets kept.
    if (taken.isSection) section = AsciiLower(line);
    taken.section = section;
    const auto eq = line.find('=');
    taken.hasValue = eq != std::string_view::npos;
    // Without a "=" this substr runs to the line's end, so the key is the whole line.
    taken.key = Trim(line.substr(0, eq));
    if (taken.hasValue) taken.value = Trim(line.substr(eq + 1));
  }
  return lines;
}

}  // namespace base
