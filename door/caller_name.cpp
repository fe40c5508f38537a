// Cleaning, checking and splitting the caller's name (see caller_name.h).
#include "door/caller_name.h"

namespace door {
namespace {

// Turns the board's raw name into the stored one and decides whether it can be played.
// CleanCallerName comes first, since NameRefusal judges its result. After trimming, each byte
// becomes exactly one byte, so the length checked is the length stored.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool IsEndBlank(unsigned char c) { return c == ' ' || c == '\t' || c == 0xFF; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsEndBlank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && IsEndBlank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string CleanCallerName(std::string_view raw) {
  std::string out;
  // Trimming comes first; otherwise a tab at either end would turn into '?' and stay.
  for (const char byte : TrimBlanks(raw)) {
    const unsigned char c = static_cast<unsigned char>(byte);
    out += IsControl(c) ? '?' : c == ',' ? ';' : byte;
  }
  return out;
}

std::string NameRefusal(std::string_view clean) {
  auto too_long = [](const char* what, std::size_t length, std::size_t most) {
    return std::string("Your ") + what + " is too long for Tradewyn: " + std::to_string(length) +
           " characters, " + std::to_string(most) + " at most.";
  };
  if (clean.empty()) return "No name was given.";
  if (clean.size() > kMaxCallerNameLength)
    return too_long("name", clean.size(), kMaxCallerNameLength);
  // A name without a blank counts wholly as first name, so 35 letters pass the limit of 40 but are
  // refused here.
  const std::size_t first = SplitName(clean).first.size();
  if (first > kMaxFirstNameLength) return too_long("first name", first, kMaxFirstNameLength);
  return {};
}

std::pair<std::string, std::string> SplitName(std::string_view name) {
  const auto blank = name.find(' ');
  if (blank == std::string_view::npos) return {std::string(name), {}};
  // Only the first blank is dropped: "Bob  Smith" gives "Bob" and " Smith".
  return {std::string(name.substr(0, blank)), std::string(name.substr(blank + 1))};
}

}  // namespace door
