// The program: a door link for this run, the system clock, the game's random
// source, and one call.
#include <memory>

#include "door/door_link.h"
#include "game/clock.h"
#include "game/game.h"
#include "flow/start_up.h"
#include "game/random_source.h"

int main(int argc, char** argv) {
  std::unique_ptr<door::DoorLink> link = door::CreateDoorLink(argc, argv);
  game::SystemClock clock;
  game::GameRandom random;
  game::Game game(*link, clock, random);
  return flow::RunCall(game);
}
