// Loading the data files and logging the caller on.
#pragma once

namespace game {
struct Game;
}

namespace flow {

// Reads stock.dat, dayfile.dat and trduser.dat, computes every net worth,
// runs the market day on a new date, then welcomes a known caller or enrols
// a new one, stamps today's date, ranks the players and re-finds the
// caller. With a hundred players and a new caller it records changes,
// leaves the door and ends the run (door::ProgramEnd).
void LoadAndLogon(game::Game& game);

}  // namespace flow
