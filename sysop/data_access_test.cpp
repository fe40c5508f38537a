// Who may use the tool on a folder: readers who may only read it, writers
// in a folder root owns, and a lock file that is no plain file.
#include "sysop/data_access.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>

#include "data/file_change.h"
#include "tests/support/commit_point.h"
#include "tests/support/sysop_folder.h"

namespace {

namespace fs = std::filesystem;
using sysop_testing::GameFolder;

constexpr uid_t kNobody = 65534;

// Runs the tool in a child process as nobody. None when nobody cannot get
// into the folder (a test folder below one only root may enter).
std::optional<GameFolder::Result> RunAsNobody(GameFolder& folder,
                                              const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string report = "-";
    if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
        ::access(".", R_OK | X_OK) == 0) {
      const GameFolder::Result result = folder.Run(args);
      report = std::to_string(result.status) + '\0' + result.out + '\0' + result.err;
    }
    const char* at = report.data();
    for (std::size_t left = report.size(); left > 0;) {
      const ssize_t n = ::write(pipe_fds[1], at, left);
      if (n <= 0) break;
      at += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  const auto first = report.find('\0');
  const auto second = report.find('\0', first + 1);
  if (first == std::string::npos || second == std::string::npos) return std::nullopt;
  return GameFolder::Result{std::stoi(report.substr(0, first)),
                            report.substr(first + 1, second - first - 1),
                            report.substr(second + 1)};
}

// Every file of the folder with its bytes and mode.
std::map<std::string, std::string> Files(const GameFolder& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder.dir.path())) {
    const std::string name = entry.path().filename().string();
    const auto perms = static_cast<int>(fs::symlink_status(entry.path()).permissions());
    files[name] = std::to_string(perms) + " " + folder.dir.Read(name);
  }
  return files;
}

// A user who may read the game but write neither the folder nor its lock
// file reads it as anyone would: nobody in a folder of root's when the
// tests run as root, else this user with the lock and data files
// read-only. Nothing in the folder changes, and the commit record kept
// empty between changes is no change waiting.
TEST(FolderAccess, ReadingCommandsWorkForAUserWhoMayOnlyRead) {
  struct Case {
    std::vector<std::string> args;
    const char* says;  // found in standard output
  };
  const Case cases[] = {{{"check"}, "check: the game would load this folder\n"},
                        {{"players"}, "Alice Smith"},
                        {{"bulletin", "--ascii"}, "Top investors"}};
  const bool root = ::geteuid() == 0;
  GameFolder folder;
  folder.dir.Write("twy.lck", "");  // a call has run here
  folder.dir.Write(data::kCommitRecord, "");
  const std::vector<std::string> data_files = {"stock.dat", "trduser.dat", "dayfile.dat",
                                               "news.dat", "twy.lck", data::kCommitRecord};
  ASSERT_EQ(::chmod(folder.dir.path().c_str(), 0755), 0);
  for (const std::string& name : data_files)
    ASSERT_EQ(::chmod(name.c_str(), root ? 0644 : 0444), 0);
  const auto before = Files(folder);
  for (const Case& c : cases) {
    std::optional<GameFolder::Result> result;
    if (root) {
      result = RunAsNobody(folder, c.args);
      if (!result) GTEST_SKIP() << "nobody cannot get into " << folder.dir.path();
    } else {
      result = folder.Run(c.args);
    }
    EXPECT_EQ(result->status, 0) << c.args[0] << ": " << result->err;
    EXPECT_NE(result->out.find(c.says), std::string::npos) << c.args[0] << ": " << result->out;
    EXPECT_EQ((result->out + result->err).find(data::kCommitRecord), std::string::npos)
        << c.args[0] << ": " << result->out << result->err;
    EXPECT_EQ(Files(folder), before) << c.args[0];
  }
  for (const std::string& name : data_files) ::chmod(name.c_str(), 0644);
}

// In a folder root owns, the board's door user is to be given the folder;
// running the tool as root would not let a single call in.
TEST(FolderAccess, WritingInARootFolderSaysToGiveItToTheDoorUser) {
  std::optional<GameFolder> folder;
  std::string dir;
  if (::geteuid() == 0) {
    folder.emplace();
    dir = fs::current_path().string();
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  } else {
    struct stat top {};
    if (::stat("/", &top) != 0 || top.st_uid != 0) GTEST_SKIP() << "no folder of root's";
    dir = "/";  // refused before anything in it is opened
  }
  const std::vector<std::vector<std::string>> commands = {
      {"delete", "Bob Jones"}, {"purge", "--days", "1"}, {"starting-cash", "100"}, {"market-day"}};
  for (std::vector<std::string> args : commands) {
    args.insert(args.begin(), {"-w", dir});
    std::optional<GameFolder::Result> result;
    if (folder) {
      result = RunAsNobody(*folder, args);
      if (!result) GTEST_SKIP() << "nobody cannot get into " << dir;
    } else {
      GameFolder here;
      result = here.Run(args);
    }
    EXPECT_EQ(result->status, 1) << args[2];
    EXPECT_EQ(result->err, "tradewyn-sysop " + args[2] +
                               ": the game folder belongs to root, so the user the board runs "
                               "doors as cannot change it and every call ends at logon; give "
                               "the folder to that user: chown -R USER: " + dir + "\n")
        << args[2];
    EXPECT_EQ(result->err.find("sudo"), std::string::npos);
  }
}

// In a folder of the board's user, anyone else is told the command that
// runs the tool as that user, the program named by its full path (sudo's
// secure_path has no /usr/games): runuser for root, sudo for the others.
TEST(FolderAccess, WritingInAnotherUsersFolderNamesTheCommandAsThatUser) {
  GameFolder folder;
  const std::string dir = fs::current_path().string();
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
  }
  struct stat owner {};
  ASSERT_EQ(::stat(dir.c_str(), &owner), 0);
  if (owner.st_uid == ::geteuid()) GTEST_SKIP() << "no folder of another user's";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string as_user = ::geteuid() == 0 ? "runuser -u nobody -- " + self + " ..."
                                               : "sudo -u nobody " + self + " ...";
  const auto result = folder.Run({"market-day"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "tradewyn-sysop market-day: the game folder belongs to nobody, the "
                        "user the board runs the door as; run the tool as that user, so the "
                        "files stay theirs: " + as_user + "\n");
}

// A planted link at twy.lck is never followed: the command refuses in one
// line and nothing appears at the link's target.
TEST(FolderAccess, ALockFileThatIsALinkIsRefused) {
  GameFolder folder;
  fs::create_directory("elsewhere");
  fs::create_symlink(folder.dir.path() / "elsewhere/nologin", "twy.lck");
  const std::string players = folder.dir.Read("trduser.dat");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"players"}, {"delete", "Bob Jones"}, {"check"}}) {
    const auto result = folder.Run(args);
    EXPECT_EQ(result.status, 1) << args[0];
    EXPECT_EQ(result.err, "tradewyn-sysop " + args[0] +
                              ": twy.lck: the lock file is a symbolic link, not a plain file, "
                              "and the game never uses one elsewhere; remove it (rm twy.lck) "
                              "and a call makes a plain one\n")
        << args[0];
    EXPECT_TRUE(fs::is_empty("elsewhere")) << args[0];
    EXPECT_EQ(folder.dir.Read("trduser.dat"), players);
  }
}

// Stops a change right after its commit point, before any file is rewritten.
using StopAfterRecord = testing_support::StopAtCommitPoint;

// A change a call left after its commit point: the owner's read carries it
// out first (taking the lock alone for that), as a call would; a reader who
// is not the owner is told and changes nothing.
TEST(FolderAccess, AReadFinishesAPendingChangeOnlyAsTheOwner) {
  for (const bool owner : {true, false}) {
    if (!owner && ::geteuid() != 0) continue;  // no other user to be
    GameFolder folder;
    folder.dir.Write("twy.lck", "");
    const std::string bob_only =
        " 1 \r\nBob Jones,7500.5,01-02-2027,0,0,10,0,0,0,300,0,0,0,0,0,0,0,0\r\n";
    StopAfterRecord stop;
    data::FileChange change(stop);
    change.RecoveredBy(game::ChangeFiles());
    change.Replace("trduser.dat", bob_only);
    EXPECT_THROW(change.Commit(), testing_support::StoppedAtCommitPoint);
    ASSERT_TRUE(data::ChangeWaiting());
    if (owner) {
      const auto result = folder.Run({"players", "--csv"});
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.out, "rank,name,cash,net_worth,last_call\n"
                            "1,Bob Jones,7500.50,18150.50,01-02-2027\n");
      EXPECT_EQ(folder.dir.Read("trduser.dat"), bob_only);
      EXPECT_FALSE(data::ChangeWaiting());
      continue;
    }
    ASSERT_EQ(::chmod(folder.dir.path().c_str(), 0755), 0);
    const auto before = Files(folder);
    const auto result = RunAsNobody(folder, {"players"});
    if (!result) GTEST_SKIP() << "nobody cannot get into " << folder.dir.path();
    EXPECT_EQ(result->status, 1);
    EXPECT_NE(result->err.find("a change that a call left unfinished (twy.commit) is waiting"),
              std::string::npos)
        << result->err;
    EXPECT_EQ(Files(folder), before);
  }
}

}  // namespace
