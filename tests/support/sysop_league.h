// A league for the tool's tests: a host folder and a member board made
// with the tool's own commands.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/league_tool.h"
#include "tests/support/sysop_folder.h"

namespace sysop_testing {

struct LeagueKeys {
  std::string host, board;
};

// host/ made the host of Harbour League (from the world fixture, at
// 1:234/5) and the working folder its board 2 at 1:234/6, named `board`;
// `join_options` go on the join, and `before_join` runs between the create
// and the join. Call it in ASSERT_NO_FATAL_FAILURE.
inline void MakeLeague(GameFolder& folder, LeagueKeys& keys,
                       const std::string& board = "Harbour BBS",
                       const std::vector<std::string>& join_options = {},
                       const std::function<void()>& before_join = {}) {
  const auto made = folder.Run(
      {"-w", "host", "league", "create", "Harbour League", "--from", FixturePath("world")});
  ASSERT_EQ(made.status, 0) << made.err;
  keys.host = KeyIn(made.out);
  if (before_join) before_join();
  std::vector<std::string> join = {"league", "join", "Harbour League", "2", "1:234/5", keys.host};
  join.insert(join.end(), join_options.begin(), join_options.end());
  const auto joined = folder.Run(join);
  ASSERT_EQ(joined.status, 0) << joined.err;
  keys.board = KeyIn(joined.out);
  const auto added =
      folder.Run({"-w", "host", "league", "add-board", "2", board, "1:234/6", keys.board});
  ASSERT_EQ(added.status, 0) << added.err;
}

// A test whose game folder is a league's board and whose host/ is its host:
// the tool's league commands run as either side.
struct LeagueTest : ::testing::Test {
  GameFolder::Result Host(std::vector<std::string> args) {
    args.insert(args.begin(), {"-w", "host", "league"});
    return folder.Run(args);
  }
  GameFolder::Result Member(std::vector<std::string> args) {
    args.insert(args.begin(), "league");
    return folder.Run(args);
  }
  GameFolder folder;
};

}  // namespace sysop_testing
