// host.ini: each fault reported in one line with its line number, whatever
// bytes the sysop's file holds.
#include "league/host_mail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// A key with a carriage return and an escape (found by fuzzing): echoed
// with its control bytes as '?', so the log line stays one line.
TEST(HostMail, AKeyOfControlBytesIsReportedOnOneLine) {
  testing_support::TempDir dir;
  dir.Write(league::kHostMailFile, "zone = 1\nout\rbound\x1b[31m = outb\n");
  std::vector<std::string> log;
  bool usable = true;
  EXPECT_FALSE(league::LoadHostMail([&](const std::string& line) { log.push_back(line); }, &usable));
  EXPECT_FALSE(usable);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].rfind("host.ini line 2: out?bound?[31m is no setting of host.ini", 0), 0u)
      << log[0];
  for (const std::string& line : log) EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos);
}

}  // namespace
