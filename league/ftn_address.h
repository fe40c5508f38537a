// FTN addresses, zone:net/node or zone:net/node.point, read one way for
// every use: add-board and members.dat, join and twy.ini's host, host.ini
// and twy.ini's zone, and the outbound that names a node's files. The range
// is what a BinkleyTerm-style outbound can name: net and node in four hex
// digits each (NNNNnnnn), a point in four (0000PPPP), another zone's folder
// in three (outbound.ZZZ). An address taken is one the outbound can name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace league {

inline constexpr int kMaxFtnZone = 0xFFF;     // 4095
inline constexpr int kMaxFtnNumber = 0xFFFF;  // 65535: net, node and point

struct FtnNode {
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;
  bool operator==(const FtnNode&) const = default;
};

// The address's numbers: zone 1 to kMaxFtnZone; net, node and point 0 to
// kMaxFtnNumber; each one to five digits. Nullopt for anything else.
std::optional<FtnNode> ParseFtnAddress(std::string_view address);

inline bool IsFtnAddress(std::string_view address) {
  return ParseFtnAddress(address).has_value();
}

// What an address must be, for the lines that refuse one.
inline constexpr const char* kFtnAddressRule =
    "zone:net/node or zone:net/node.point, the zone 1 to 4095 and the others 0 to 65535";

}  // namespace league
