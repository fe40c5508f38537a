// trduser.dat: any bytes are read or refused with one line; what is read is
// written back and reads back equal.
#include "tests/fuzz/data_files_fuzz.h"

namespace {

void Check(const data::PlayerTable& players) {
  fuzz::Require(players.playerCount >= 0 && players.playerCount <= data::kMaxPlayers &&
                    players.rows.size() == static_cast<std::size_t>(players.playerCount),
                "player count and rows disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RequireWrittenBack(fuzz::AsText(data, size), "trduser.dat", data::ReadPlayerFile,
                           data::PlayerFileText, Check);
  return 0;
}
