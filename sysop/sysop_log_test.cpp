// The tool's log line: the door's writer, with its cut and its retry.
#include "sysop/sysop_log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace sysop {
namespace {

using testing_support::TempDir;

TEST(SysopLog, ALongEventIsCutAsTheDoorCutsItsLines) {
  TempDir dir;
  std::ostringstream trouble;
  LogEvent("removed " + std::string(400, 'n'), trouble);
  LogEvent("Jos\x82", trouble);  // CP437, logged in UTF-8
  const std::string pid = std::to_string(::getpid());
  std::istringstream lines(dir.Read("twy.log"));
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  // 300 bytes of the event, "sysop " among them, then the mark of the cut.
  EXPECT_EQ(line.substr(20),
            "node 0 pid " + pid + ": sysop removed " + std::string(286, 'n') + "...");
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line.substr(20), "node 0 pid " + pid + ": sysop Jos\u00e9");
  EXPECT_EQ(trouble.str(), "");
}

TEST(SysopLog, ALineWrittenOnlyInPartIsTriedAgainAndTheTroubleNamed) {
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for ten bytes: the first write is short, the retry says why.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{10, 10};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    std::ostringstream trouble;
    LogEvent("new game", trouble);
    ::_exit(trouble.str() ==
                    "tradewyn-sysop: twy.log: cannot add the line (File too large); "
                    "the change itself is made\n"
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dir.Read("twy.log").size(), 10u);
}

}  // namespace
}  // namespace sysop
