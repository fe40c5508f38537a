// A change stopped right at its commit point: the commit record in place and
// each new file beside the file it replaces, none moved yet. What a killed
// call leaves, and what a planted record looks like.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/file_change.h"
#include "data/file_system.h"

namespace testing_support {

// Thrown at the first move of a new file over an old one.
struct StoppedAtCommitPoint {};

class StopAtCommitPoint final : public data::FileSystem {
 public:
  int Rename(const std::string& from, const std::string& to) override {
    if (to != data::kCommitRecord) throw StoppedAtCommitPoint{};
    return FileSystem::Rename(from, to);
  }
};

// Writes the change of `files` (path, new content) up to its commit point.
inline void LeaveChangeAtCommitPoint(
    const std::vector<std::pair<std::string, std::string>>& files) {
  StopAtCommitPoint stop;
  data::FileChange change(stop);
  for (const auto& [path, content] : files) change.Replace(path, content);
  try {
    change.Commit();
  } catch (const StoppedAtCommitPoint&) {
    return;
  }
  throw std::logic_error("the change did not reach its commit point");
}

}  // namespace testing_support
