// The system clock, behind an interface so tests can fix the date.
#pragma once

#include <string>

namespace game {

class Clock {
 public:
  virtual ~Clock() = default;
  // Today's date text: "MM-DD-YYYY".
  virtual std::string TodayDateText() = 0;
  // Seconds since local midnight.
  virtual int SecondsSinceMidnight() = 0;
};

class SystemClock final : public Clock {
 public:
  std::string TodayDateText() override;
  int SecondsSinceMidnight() override;
};

}  // namespace game
