// The shares rule at its edges: the room no board can be using, the free
// shares shared toward the boards that want them, never below holdings.
#include "league/allotment.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using league::AllotStock;
using league::BoardStake;

TEST(Allotment, PotentialIsTheLargestCapOrTheHoldings) {
  EXPECT_EQ(league::PotentialCap({}, 0), 0);
  EXPECT_EQ(league::PotentialCap({300, 700, 500}, 200), 700);
  EXPECT_EQ(league::PotentialCap({300}, 450), 450);
  EXPECT_EQ(league::Room(1000, {{0, 600, false}, {0, 400, false}}), 0);
  EXPECT_EQ(league::Room(1000, {{0, 600, false}, {0, 399, false}}), 1);
  EXPECT_EQ(league::Room(1000, {{0, 900, false}, {0, 400, false}}), 0);  // never below 0
}

TEST(Allotment, AFreshLeagueSharesEveryFreeShareEvenly) {
  const std::vector<double> caps = AllotStock(1000, {{}, {}, {}});
  EXPECT_EQ(caps, (std::vector<double>{333, 333, 333}));
}

TEST(Allotment, ARiseStopsAtTheRoomAndAShrinkIsSentAtOnce) {
  // Board 1 may still trade on 600; board 2 wants more. The free 900 go
  // one part to three: 100 + 225 for board 1 (a shrink, sent at once),
  // 675 wanted by board 2, but only the 400 nobody can be using are there.
  const std::vector<BoardStake> stakes = {{100, 600, false}, {0, 0, true}};
  const std::vector<double> caps = AllotStock(1000, stakes);
  EXPECT_EQ(caps, (std::vector<double>{325, 400}));
  // The potentials after sending stay within the shares issued, exactly.
  EXPECT_EQ(std::max(600.0, caps[0]) + std::max(0.0, caps[1]), 1000);

  // One share more of room, one share more of rise.
  EXPECT_EQ(AllotStock(1000, {{100, 599, false}, {0, 0, true}})[1], 401);
  // No room: board 2 keeps its potential.
  EXPECT_EQ(AllotStock(1000, {{100, 1000, false}, {0, 0, true}})[1], 0);
}

TEST(Allotment, BoardsThatWantMoreAreServedFirst) {
  // Room 10; both would rise, the second wants more and is served first.
  const std::vector<BoardStake> stakes = {{0, 0, false}, {0, 0, true}, {0, 990, false}};
  const std::vector<double> caps = AllotStock(1000, stakes);
  EXPECT_EQ(caps[1], 10);
  EXPECT_EQ(caps[0], 0);
  EXPECT_LT(caps[2], 990);  // the board that holds nothing gives back
}

TEST(Allotment, NeverBelowWhatABoardHolds) {
  // More held than issued (a board that has not applied a fold's re-issue):
  // no free shares, and no board is cut below its holdings.
  const std::vector<double> caps = AllotStock(1000, {{700, 700, false}, {500, 500, true}});
  EXPECT_EQ(caps, (std::vector<double>{700, 500}));
  const std::vector<double> part = AllotStock(1000, {{250.5, 600, false}, {0, 0, false}});
  EXPECT_EQ(part[0], 250.5 + 374);  // free 749.5, whole shares only
  EXPECT_EQ(part[1], 374);
}

}  // namespace
