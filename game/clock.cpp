// Today's date and the time of day from the system clock (local time).
#include "game/clock.h"

#include <cstdio>
#include <ctime>

#include "game/local_now.h"

namespace game {

std::string SystemClock::TodayDateText() {
  std::tm tm = LocalNow();
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", tm.tm_mon + 1, tm.tm_mday,
                tm.tm_year + 1900);
  return text;
}

int SystemClock::SecondsSinceMidnight() {
  std::tm tm = LocalNow();
  return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

}  // namespace game
