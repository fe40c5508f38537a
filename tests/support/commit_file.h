// Writes a data file as the game writes every change: through the
// whole-change writer, with the commit record in the file's own folder, so
// that writes in two folders never share one.
#pragma once

#include <string>
#include <utility>

#include "data/file_change.h"

namespace testing_support {

inline void CommitFile(const std::string& path, std::string content) {
  const auto slash = path.rfind('/');
  data::FileChange change(data::SystemFileSystem(),
                          slash == std::string::npos
                              ? std::string(data::kCommitRecord)
                              : path.substr(0, slash + 1) + data::kCommitRecord);
  change.RecoveredBy({path});
  change.Replace(path, std::move(content));
  change.Commit();
}

}  // namespace testing_support
