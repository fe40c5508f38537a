// The log line: its cut at the bound, and a line the file takes only in part.
#include "base/log_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace base {
namespace {

using testing_support::TempDir;

// The line without its stamp: what follows "YYYY-MM-DD HH:MM:SS ".
std::string Unstamped(const std::string& line) { return line.size() < 20 ? line : line.substr(20); }

TEST(LogLine, AnEventIsCutAfterTheBoundAndNeverInsideACharacter) {
  const std::string head = "node 7 pid " + std::to_string(::getpid()) + ": ";
  const std::string at(kMaxLogEventLength, 'a');
  struct Case {
    std::string event, logged;
  } cases[] = {
      {at, at},
      {at + "b", at + "..."},
      // A two-byte character that would end one byte past the bound.
      {std::string(kMaxLogEventLength - 1, 'a') + "\xc3\xa9",
       std::string(kMaxLogEventLength - 1, 'a') + "..."},
      {std::string(kMaxLogEventLength - 2, 'a') + "\xc3\xa9",
       std::string(kMaxLogEventLength - 2, 'a') + "\xc3\xa9"},
      {"tab\there\r\nESC\x1b[2J DEL\x7f", "tab?here??ESC?[2J DEL?"},
  };
  for (const Case& c : cases) EXPECT_EQ(Unstamped(LogLine("7", c.event)), head + c.logged + "\n");
  EXPECT_EQ(Unstamped(LogLine("?", "x")), "node ? pid " + std::to_string(::getpid()) + ": x\n");
}

TEST(LogFile, ALineTheFileTakesOnlyInPartIsTriedAgainAndItsErrorReturned) {
  TempDir dir;
  dir.Write("twy.log", "earlier\n");
  constexpr rlim_t kLimit = 8 + 20;  // room for 20 bytes of the line
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The file size limit makes the first write short; the one after it,
    // the retry, fails with the reason.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kLimit, kLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    LogFile log("twy.log");
    ::_exit(log.Append("1", std::string(100, 'x')) == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(std::filesystem::file_size("twy.log"), kLimit);
}

TEST(LogFile, ALogThatCannotBeOpenedSaysWhyAndTakesNoLine) {
  TempDir dir;
  LogFile log("missing/twy.log");
  EXPECT_FALSE(log.is_open());
  EXPECT_EQ(log.open_error(), ENOENT);
  EXPECT_EQ(log.Append("0", "x"), EBADF);
}

}  // namespace
}  // namespace base
