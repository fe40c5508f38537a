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

// The same in a league member's folder: no market day ever runs (the
// market comes from the league's host), and the first call after a market
// packet was applied seeds the random source from the time of day, in the
// logon's change.
void LoadAndLogonAsMember(game::Game& game);

// A member's caller on a date whose market has not arrived plays on the
// last market that did, and is told so in three lines and a pause (nothing
// when the market is today's).
void NoteMarketNotArrived(game::Game& game);

}  // namespace flow
