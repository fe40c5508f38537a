// Late at its edge: a packet or report is stuck only once it has waited
// more than a day, not at the day itself.
#include "sysop/league_late.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

TEST(LeagueLate, AReportIsStuckOnlyAfterMoreThanADay) {
  testing_support::TempDir dir;
  std::filesystem::create_directory("out");
  dir.Write("out/r0200003.twy", "report");
  // Made ten days ago on a whole second, through the library so that
  // Windows sets it too; the tool reads it back as the system gives it.
  namespace fs = std::filesystem;
  fs::last_write_time("out/r0200003.twy",
                      std::chrono::floor<std::chrono::seconds>(
                          fs::file_time_type::clock::now() - std::chrono::hours(24 * 10)));
  struct stat status;
  ASSERT_EQ(stat("out/r0200003.twy", &status), 0);
  const std::time_t made = status.st_mtime;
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
