// The mark of a site `web` made and the side folders' names of its swap.
#include "sysop/web_site_names.h"

#include <random>

namespace sysop {
namespace {

// Writes and reads the mark by which a site folder is known as web's own, and builds the names of
// the folders beside it. MarkText and ParseMark share this heading, so a changed wording makes
// marks already on disk fail to parse. IsSideName accepts what SideName followed by RandomPart
// yields.
constexpr const char* kMarkHeading =
    "tradewyn-sysop web: this folder is replaced whole at every run; keep nothing else in it";

}  // namespace

std::string MarkText(const std::vector<SiteFile>& files) {
  std::string text = std::string(kMarkHeading) + "\n";
  for (const SiteFile& file : files) text += file.name + "\n";
  return text;
}

bool ParseMark(const std::string& text, const char* separators, std::set<std::string>& listed) {
  if (!text.starts_with(std::string(kMarkHeading) + "\n")) return false;
  std::size_t at = std::string(kMarkHeading).size() + 1;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string name = text.substr(at, end - at);
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(separators) != std::string::npos)
      return false;
    listed.insert(name);
    at = end + 1;
  }
  return true;
}

std::string RandomPart() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  // sizeof counts the closing null: 37 - 2 gives 35, the last index of the 36 characters.
  std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
  std::string part;
  for (int i = 0; i < 6; ++i) part += kLetters[pick(device)];
  return part;
}

std::string SideName(const std::string& name, const char* kind) {
  return "." + name + "." + kind + "-";
}

bool IsSideName(const std::string& entry, const std::string& name) {
  for (const char* kind : {"new", "old"}) {
    const std::string prefix = SideName(name, kind);
    // For site "a" the prefix ".a.new-" has 7 characters, so an entry must have 13.
    if (entry.size() == prefix.size() + 6 && entry.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace sysop
