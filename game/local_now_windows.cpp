// Now in local time on Windows (see local_now.h): the C library's 64-bit
// calls, so that dates go on past January 2038 on 32-bit Windows too, whose
// time_t stays 32 bits to match the prebuilt C++ runtime and threads.
#include "game/local_now.h"

#include <time.h>

namespace game {

std::tm LocalNow() {
  const __time64_t now = _time64(nullptr);
  std::tm tm{};
  _localtime64_s(&tm, &now);
  return tm;
}

}  // namespace game
