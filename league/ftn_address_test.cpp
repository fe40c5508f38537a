// One reading of FTN addresses: the range a BinkleyTerm-style outbound can
// name, at its edges.
#include "league/ftn_address.h"

#include <gtest/gtest.h>

namespace {

using league::FtnNode;

// The last row has leading zeros, which are fine within five digits.
TEST(FtnAddress, ReadsWhatTheOutboundCanName) {
  const struct {
    const char* address;
    FtnNode node;
  } good[] = {
      {"1:234/5", {1, 234, 5, 0}},
      {"2:5/7.1", {2, 5, 7, 1}},
      {"1:0/0", {1, 0, 0, 0}},
      {"1:40000/6", {1, 40000, 6, 0}},
      {"4095:65535/65535.65535", {4095, 65535, 65535, 65535}},
      {"01:00234/5", {1, 234, 5, 0}},
  };
  // An address wrongly refused gives an empty optional, which equals no node, so the check fails
  // without reading a missing value.
  for (const auto& c : good) EXPECT_EQ(league::ParseFtnAddress(c.address), c.node) << c.address;
}

// 4096 and 65536 are each one past the limit. "000001" is worth 1 but has six digits, so its
// length alone refuses it.
TEST(FtnAddress, RefusesAnythingElse) {
  for (const char* bad :
       {"", "1:234", "234/5", "1:/5", "1:2/", "1:2/3.", "1:2/3.x", "1:2/3.4.5", "a:2/3",
        "1:2/3 ", " 1:2/3", "-1:2/3", "1:2/3@fidonet", "0:1/1", "4096:1/1", "1:65536/1",
        "1:1/65536", "1:1/1.65536", "000001:1/1", "1:2:3/4", "1/2:3"})
    EXPECT_FALSE(league::ParseFtnAddress(bad)) << bad;
}

}  // namespace
