// The one reader of FTN addresses.
#include "league/ftn_address.h"

namespace league {
namespace {

// One to five digits, at most `high`.
bool Number(std::string_view text, int high, int& value) {
  // Five digits make at most 99999, so the sum below can't overflow an int. Leading zeros count as
  // digits.
  if (text.empty() || text.size() > 5) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= high;
}

}  // namespace

std::optional<FtnNode> ParseFtnAddress(std::string_view address) {
  const auto colon = address.find(':');
  const auto slash = address.find('/');
  // The first ':' and first '/' divide the text. A second colon, as in "1:2:3/4", stays in the
  // net's text "2:3", which Number refuses.
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon)
    return std::nullopt;
  const auto dot = address.find('.', slash);
  const std::string_view node =
      address.substr(slash + 1, dot == std::string_view::npos ? dot : dot - slash - 1);
  FtnNode parsed;
  // Number has no lower limit, so zone 0 is refused here. Without a dot the point stays 0.
  if (!Number(address.substr(0, colon), kMaxFtnZone, parsed.zone) || parsed.zone < 1 ||
      !Number(address.substr(colon + 1, slash - colon - 1), kMaxFtnNumber, parsed.net) ||
      !Number(node, kMaxFtnNumber, parsed.node) ||
      (dot != std::string_view::npos &&
       !Number(address.substr(dot + 1), kMaxFtnNumber, parsed.point)))
    return std::nullopt;
  return parsed;
}

}  // namespace league
