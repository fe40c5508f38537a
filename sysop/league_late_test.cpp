// Late at its edge: a packet or report is stuck only once it has waited
// more than a day, not at the day itself.
#include "sysop/league_late.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

TEST(LeagueLate, AReportIsStuckOnlyAfterMoreThanADay) {
  testing_support::TempDir dir;
  std::filesystem::create_directory("out");
  dir.Write("out/r0200003.twy", "report");
  const std::time_t made = 1'800'000'000;
  const timespec times[2] = {{made, 0}, {made, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "out/r0200003.twy", times, 0), 0);
  const struct {
    std::time_t age;
    int waiting;
  } cases[] = {{24 * 60 * 60, 0}, {24 * 60 * 60 + 1, 1}};
  for (const auto& c : cases) {
    const sysop::MemberLate late = sysop::MemberLateness(
        true, "01-05-2027", "01-05-2027", 2, "out", data::SystemFileSystem(), made + c.age);
    EXPECT_EQ(late.reportsWaiting, c.waiting) << c.age;
    EXPECT_EQ(late.reportsSince.empty(), c.waiting == 0) << c.age;
  }
}

}  // namespace
