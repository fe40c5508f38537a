// Dates the game stores and compares go on past January 2038 on every
// machine it is built for, 32-bit armhf included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

TEST(Clock, DatesGoOnPastJanuary2038) {
  const char* saved = std::getenv("TZ");
  const std::string old_tz = saved ? saved : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  // One second past the last second a 32-bit time_t can hold.
  const std::time_t past = static_cast<std::time_t>(2147483647LL + 1);
  std::tm tm{};
  ASSERT_NE(localtime_r(&past, &tm), nullptr);
  EXPECT_EQ(tm.tm_year + 1900, 2038);
  EXPECT_EQ(tm.tm_mon + 1, 1);
  EXPECT_EQ(tm.tm_mday, 19);
  EXPECT_EQ(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, 3 * 3600 + 14 * 60 + 8);
  const std::time_t far = static_cast<std::time_t>(4102444800LL);  // 2100-01-01
  ASSERT_NE(localtime_r(&far, &tm), nullptr);
  EXPECT_EQ(tm.tm_year + 1900, 2100);
  if (saved) setenv("TZ", old_tz.c_str(), 1); else unsetenv("TZ");
  tzset();
}
