// A data file that cannot be read or written, said in the data layer's own
// words. The game turns each problem into a code of its failure protocol.
#pragma once

#include <stdexcept>
#include <string>

namespace data {

enum class FileProblem {
  kMissing,       // the file does not exist
  kNoPermission,  // the file may not be read
  kEndsEarly,     // the file ends before all its items are read
  kBadContent,    // the file holds what the game cannot use, or a read failed
  kCannotWrite,   // the file cannot be written
};

// `what()` names the file and says what to do.
class FileError : public std::runtime_error {
 public:
  FileError(FileProblem problem, const std::string& detail)
      : std::runtime_error(detail), problem_(problem) {}
  FileProblem problem() const { return problem_; }

 private:
  FileProblem problem_;
};

}  // namespace data
