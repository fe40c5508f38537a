// The rules of league and board names. Apart from the packets, so that a
// member's door, which checks the league's name in league.dat, does not
// link the packets' signing code.
#include <string>
#include <string_view>

#include "league/packet.h"

namespace league {

std::string LeagueNameRefusal(std::string_view name) {
  if (name.empty()) return "the league's name is empty";
  if (name.size() > kMaxLeagueName)
    return "the league's name is longer than " + std::to_string(kMaxLeagueName) + " bytes";
  for (const char c : name)
    if (c < 0x20 || c > 0x7E) return "the league's name holds a byte that is not printable ASCII";
  if (name.front() == ' ' || name.back() == ' ') return "the league's name starts or ends with a blank";
  return "";
}

std::string BoardNameRefusal(std::string_view name) {
  if (name.empty()) return "the board's name is empty";
  if (name.size() > kMaxBoardName)
    return "the board's name is longer than " + std::to_string(kMaxBoardName) + " bytes";
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "the board's name holds a control byte";
  return "";
}

}  // namespace league
