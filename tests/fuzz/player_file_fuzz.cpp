// trduser.dat: any bytes are read or refused with one line; what is read is
// written back and reads back equal.
#include "data/data_files.h"
#include "tests/fuzz/data_files_fuzz.h"
#include "tests/support/commit_file.h"

namespace {

// Each input goes through a read, a check of the table's shape and a write-and-read round trip,
// where two tables are equal when their counts and the values behind their field pointers match.
bool Same(const data::PlayerTable& a, const data::PlayerTable& b) {
  // Equal row counts let the loop index both tables with one r.
  if (a.playerCount != b.playerCount || a.rows.size() != b.rows.size()) return false;
  for (std::size_t r = 0; r < a.rows.size(); ++r)
    for (int f = 0; f < data::kPlayerFields; ++f)
      if (*a.rows[r].Fields()[f] != *b.rows[r].Fields()[f]) return false;
  return true;
}

data::PlayerTable Read(const std::string& path) { return data::ReadPlayerFile(path); }
void Write(const data::PlayerTable& players, const std::string& path) {
  testing_support::CommitFile(path, data::PlayerFileText(players, path));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  data::PlayerTable players;
  if (!fuzz::ReadInput(fuzz::AsText(data, size), "trduser.dat", Read, players)) return 0;
  // Checked apart from the round trip, because Same only compares two tables and would accept a
  // count of 3 with 2 rows on both sides.
  fuzz::Require(players.playerCount >= 0 && players.playerCount <= data::kMaxPlayers &&
                    players.rows.size() == static_cast<std::size_t>(players.playerCount),
                "player count and rows disagree");
  fuzz::RequireReadsBack(players, Write, Read, Same);
  return 0;
}
