// Now in local time from time() and localtime_r (see local_now.h).
#include "game/local_now.h"

static_assert(sizeof(std::time_t) >= 8,
              "today's date past January 2038 needs a 64-bit time_t (_TIME_BITS=64)");

namespace game {

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

}  // namespace game
