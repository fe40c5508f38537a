// Today's date and the time of day from the system clock (local time).
#include "game/clock.h"

#include <cstdio>
#include <ctime>

static_assert(sizeof(std::time_t) >= 8,
              "today's date past January 2038 needs a 64-bit time_t (_TIME_BITS=64)");

namespace game {
namespace {
std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}
}  // namespace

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
