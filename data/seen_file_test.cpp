// Telling a file unchanged from its status: the rule at its boundaries, and
// every kind of change another process makes seen on the disk's file system
// and on tmpfs, also right after the read.
#include "data/seen_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "data/file_system.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

using Stamp = data::SeenFile::Stamp;
using namespace std::chrono_literals;

TEST(SeenFile, StatusVouchesOnlyForAChangeBeforeTheTickTheReadingBegan) {
  Stamp s;
  s.device = 1, s.inode = 2, s.size = 3;
  s.mtime_sec = s.ctime_sec = 100;
  s.mtime_nsec = s.ctime_nsec = 500;
  const std::int64_t changed = 100'000'000'500;
  EXPECT_TRUE(data::SeenFile::Vouches(s, s, changed + 1));
  EXPECT_FALSE(data::SeenFile::Vouches(s, s, changed));      // the same tick
  EXPECT_FALSE(data::SeenFile::Vouches(s, s, changed - 1));  // a clock behind the file
  Stamp whole_seconds = s;
  whole_seconds.ctime_nsec = 0;
  EXPECT_FALSE(data::SeenFile::Vouches(whole_seconds, whole_seconds, changed + 1'000'000'000));
  for (const auto& moved : std::vector<std::function<void(Stamp&)>>{
           [](Stamp& t) { ++t.device; }, [](Stamp& t) { ++t.inode; },
           [](Stamp& t) { ++t.size; }, [](Stamp& t) { ++t.mtime_nsec; },
           [](Stamp& t) { --t.ctime_nsec; }}) {
    Stamp after = s;
    moved(after);
    EXPECT_FALSE(data::SeenFile::Vouches(s, after, changed + 1));
  }
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs `change` in a process of its own, as another node would.
void InAnotherProcess(const std::function<void()>& change) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    change();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Same size, other bytes: written over the old ones.
void OverwriteInPlace(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    _exit(1);
  close(fd);
}

// Same size, other bytes: a new file renamed over the old one.
void ReplaceByRename(const std::string& path, const std::string& bytes) {
  Put(path + ".new", bytes);
  if (rename((path + ".new").c_str(), path.c_str()) != 0) _exit(1);
}

// Written over, then the modification time set back to what it was.
void OverwriteAndSetTimeBack(const std::string& path, const std::string& bytes) {
  struct stat before;
  if (stat(path.c_str(), &before) != 0) _exit(1);
  OverwriteInPlace(path, bytes);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) _exit(1);
}

std::vector<std::filesystem::path> FileSystemsToTry() {
  std::vector<std::filesystem::path> places = {std::filesystem::temp_directory_path()};
  struct statfs fs;
  if (statfs("/dev/shm", &fs) == 0 && fs.f_type == 0x01021994) places.push_back("/dev/shm");
  return places;
}

TEST(SeenFile, AFileLeftAloneIsTakenAsUnchangedOnceItsTickHasPassed) {
  for (const auto& place : FileSystemsToTry()) {
    const TempDir folder(place);
    const std::string path = (folder.path() / "stock.dat").string();
    Put(path, "Alpha,10\r\n");
    std::this_thread::sleep_for(30ms);  // many ticks of any clock
    const data::SeenFile seen = data::SeenFile::Read(path);
    EXPECT_EQ(seen.bytes(), "Alpha,10\r\n");
    EXPECT_TRUE(seen.Unchanged(path)) << place;
    EXPECT_FALSE(data::SeenFile::Written("Alpha,10\r\n").Unchanged(path));
    std::filesystem::remove(path);
    EXPECT_FALSE(seen.Unchanged(path)) << place;
  }
}

TEST(SeenFile, EveryChangeByAnotherProcessIsSeenAlsoInTheTickOfTheRead) {
  const std::vector<std::function<void(const std::string&, const std::string&)>> changes = {
      OverwriteInPlace, ReplaceByRename, OverwriteAndSetTimeBack};
  for (const auto& place : FileSystemsToTry()) {
    const TempDir folder(place);
    const std::string path = (folder.path() / "stock.dat").string();
    for (int round = 0; round < 60; ++round) {
      const std::string old_bytes = "Alpha,1" + std::to_string(round % 10) + "\r\n";
      const std::string new_bytes = "Alpha,2" + std::to_string(round % 10) + "\r\n";
      Put(path, old_bytes);
      // Half the rounds read a file changed long ago, half one just made.
      if (round % 2 == 0) std::this_thread::sleep_for(6ms);
      const data::SeenFile seen = data::SeenFile::Read(path);
      ASSERT_EQ(seen.bytes(), old_bytes);
      InAnotherProcess([&] { changes[round % changes.size()](path, new_bytes); });
      ASSERT_FALSE(seen.Unchanged(path)) << place << " round " << round;
      EXPECT_EQ(data::SeenFile::Read(path).bytes(), new_bytes);
    }
  }
}

// Bytes this call wrote and marked with a time no later change can give:
// vouched for at once, in the very tick of the write, and still every change
// by another process in that tick is seen. A mark the file does not hold
// vouches for nothing.
TEST(SeenFile, AFileMarkedByItsWriterIsVouchedForAtOnceAndAnyLaterChangeIsSeen) {
  const std::vector<std::function<void(const std::string&, const std::string&)>> changes = {
      OverwriteInPlace, ReplaceByRename};
  data::FileSystem& fs = data::SystemFileSystem();
  for (const auto& place : FileSystemsToTry()) {
    const TempDir folder(place);
    const std::string path = (folder.path() / "stock.dat").string();
    {
      // 0 is no mark (a clock that gave none), even on a file stamped 0.
      Put(path, "Alpha,10\r\n");
      const int fd = open(path.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(fs.SetModified(fd, 0), 0);
      close(fd);
      EXPECT_FALSE(data::SeenFile::Written("Alpha,10\r\n", path, fs, 0).Unchanged(path)) << place;
    }
    for (int round = 0; round < 40; ++round) {
      const std::string old_bytes = "Alpha,1" + std::to_string(round % 10) + "\r\n";
      const std::string new_bytes = "Alpha,2" + std::to_string(round % 10) + "\r\n";
      Put(path, old_bytes);
      const std::int64_t mark = data::MarkTime();
      const int fd = open(path.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(fs.SetModified(fd, mark), 0);
      close(fd);
      EXPECT_FALSE(data::SeenFile::Written(old_bytes, path, fs, mark + 1).Unchanged(path))
          << place << ": a mark the file does not hold";
      const data::SeenFile seen = data::SeenFile::Written(old_bytes, path, fs, mark);
      ASSERT_TRUE(seen.Unchanged(path)) << place << " round " << round;
      InAnotherProcess([&] { changes[round % changes.size()](path, new_bytes); });
      ASSERT_FALSE(seen.Unchanged(path)) << place << " round " << round;
    }
  }
}

}  // namespace
