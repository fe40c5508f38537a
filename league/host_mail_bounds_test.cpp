// host.ini's numbers and folders at the edges of their ranges: the first
// and last value taken, and the next one out either way refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "league/host_mail.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes a small host.ini for each case and loads it, checking that values on the edge of a range
// are taken and those just past it refused.
TEST(HostMailBounds, EachValueIsTakenUpToItsEdgesAndRefusedPastThem) {
  const struct {
    std::string line;
    bool taken;
  } cases[] = {
      {"zone = 1", true},
      {"zone = 4095", true},
      {"zone = 0", false},
      {"zone = 4096", false},
      {"board = 1", true},
      {"board = 255", true},
      {"board = 0", false},
      {"board = 256", false},
      {"max_wealth = 0.01", true},
      {"max_wealth = 0", false},
      {"max_rise = 0", true},
      {"max_rise = 5.001", false},
      {"max_rise = 999999999999.99", true},
      {"max_rise = 1000000000000", false},
      {"spool = " + std::string(1024, 's'), true},
      {"spool = " + std::string(1025, 's'), false},
  };
  for (const auto& c : cases) {
    testing_support::TempDir dir;
    // The valid inbound line comes first, so only the line under test can make the file unusable.
    dir.Write(league::kHostMailFile, "inbound = in\n" + c.line + "\n");
    std::vector<std::string> log;
    const auto mail = league::LoadHostMail([&](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(mail.has_value(), c.taken)
        << c.line.substr(0, 20) << (log.empty() ? "" : ": " + log[0]);
    // A missing file would give nullopt as well, but with an empty log; this check shows that the
    // refusal came from the line itself.
    EXPECT_EQ(log.empty(), c.taken) << c.line.substr(0, 20);
  }
}

}  // namespace
