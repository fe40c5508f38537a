// A change stopped right at its commit point: the commit record written and
// synced, no file rewritten yet. What a killed call leaves, and what a
// planted record looks like.
#pragma once

#include <fcntl.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/file_change.h"
#include "data/file_system.h"

namespace testing_support {

// Thrown at the first write of a data file after the record's sync.
struct StoppedAtCommitPoint {};

class StopAtCommitPoint final : public data::FileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override {
    if (committed_ && !(flags & O_DIRECTORY)) throw StoppedAtCommitPoint{};
    const int fd = FileSystem::Open(path, flags, mode);
    if (path == data::kCommitRecord) record_ = fd;
    return fd;
  }
  ssize_t Write(int fd, const char* bytes, std::size_t size) override {
    if (committed_) throw StoppedAtCommitPoint{};
    return FileSystem::Write(fd, bytes, size);
  }
  ssize_t PWrite(int fd, const char* bytes, std::size_t size, off_t offset) override {
    if (committed_) throw StoppedAtCommitPoint{};
    return FileSystem::PWrite(fd, bytes, size, offset);
  }
  int DataSync(int fd) override {
    const int rc = FileSystem::DataSync(fd);
    if (fd == record_) committed_ = true;
    return rc;
  }
  int Truncate(int fd, off_t size) override {
    if (committed_) throw StoppedAtCommitPoint{};
    return FileSystem::Truncate(fd, size);
  }

 private:
  int record_ = -1;
  bool committed_ = false;
};

// Writes the change of `files` (path, new content) up to its commit point.
inline void LeaveChangeAtCommitPoint(
    const std::vector<std::pair<std::string, std::string>>& files) {
  StopAtCommitPoint stop;
  data::FileChange change(stop);
  // Planted as a record of data files: every file is in it.
  change.RecoveredBy({}, [](const std::string&) { return true; });
  for (const auto& [path, content] : files) change.Replace(path, content);
  try {
    change.Commit();
  } catch (const StoppedAtCommitPoint&) {
    return;
  }
  throw std::logic_error("the change did not reach its commit point");
}

}  // namespace testing_support
