// The side folders' names of `web`'s swap.
#include "sysop/web_side_names.h"

#include <random>

namespace sysop {

std::string RandomPart() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  // Both ends are included. The array's size counts the closing null, so the last letter is at
  // size less 2: 37 bytes, places 0 to 35.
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
    // The 6 is RandomPart's length; change both together. The exact length keeps longer names with
    // this prefix from matching.
    if (entry.size() == prefix.size() + 6 && entry.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace sysop
