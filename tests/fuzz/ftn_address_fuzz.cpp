// FTN addresses (add-board, join, members.dat, twy.ini): any bytes give an
// address that the outbound names as mailers expect, or none; and what is
// taken reads back the same from its numbers.
#include <cstdio>
#include <string>

#include "league/bso.h"
#include "league/ftn_address.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool IsHex(const std::string& text, std::size_t digits) {
  return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto node = league::ParseFtnAddress(fuzz::AsText(data, size));
  if (!node) return 0;
  char text[64];
  std::snprintf(text, sizeof text, "%d:%d/%d.%d", node->zone, node->net, node->node, node->point);
  fuzz::Require(league::ParseFtnAddress(text) == node, std::string("reads back apart: ") + text);
  // Another zone's folder in three hex digits; net and node, then a point, in four each.
  const league::NodeFiles files = league::NodeFilesOf("ob", node->zone == 1 ? 2 : 1, *node);
  const std::string zone = files.folder.substr(0, 6);
  fuzz::Require(zone.size() == 6 && zone.starts_with("ob.") && IsHex(zone.substr(3), 3),
                "the zone's folder is not ob.ZZZ: " + files.folder);
  if (node->point == 0) {
    fuzz::Require(files.folder == zone && IsHex(files.base, 8), "not ZZZ/NNNNnnnn: " + files.base);
  } else {
    fuzz::Require(files.folder.size() == 6 + 1 + 8 + 4 && IsHex(files.folder.substr(7, 8), 8) &&
                      files.folder.ends_with(".pnt") && files.base.starts_with("0000") &&
                      IsHex(files.base, 8),
                  "not NNNNnnnn.pnt/0000PPPP: " + files.folder + "/" + files.base);
  }
  return 0;
}
