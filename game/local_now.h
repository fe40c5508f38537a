// The system clock's now, in local time, for the game's date and the time
// of day.
#pragma once

#include <ctime>

namespace game {

std::tm LocalNow();

}  // namespace game
