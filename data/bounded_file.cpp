// Bounded reads of the game's files: base's reader, its refusals raised in
// the data layer's words.
#include "data/bounded_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/bounded_read.h"
#include "data/file_error.h"

namespace data {
namespace {

[[noreturn]] void ThrowReadFailure(const std::string& path, int error) {
  if (error == ENOENT || error == ENOTDIR)
    throw FileError(FileProblem::kMissing, path + ": not found; the game's data files must be "
                                                  "installed in its folder");
  if (error == EACCES || error == EPERM)
    throw FileError(FileProblem::kNoPermission, path + ": permission denied; the game must be "
                                                       "allowed to read its data files");
  throw FileError(FileProblem::kBadContent, path + ": cannot be read: " + std::strerror(error));
}

[[noreturn]] void ThrowDamaged(const std::string& path, const std::string& what) {
  throw FileError(FileProblem::kBadContent,
                  path + ": " + what + "; the file is damaged - restore it from a backup");
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

std::string SizeText(std::size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
    return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// Raises the refusal in the data layer's words; returns when there is none.
void Raise(const std::string& path, const base::BoundedRead& read, std::size_t max_bytes) {
  switch (read.refusal) {
    case base::ReadRefusal::kNone: return;
    case base::ReadRefusal::kCannotOpen:
    case base::ReadRefusal::kCannotStat:
    case base::ReadRefusal::kCannotRead: ThrowReadFailure(path, read.error);
    case base::ReadRefusal::kNotPlainFile:
      ThrowDamaged(path, std::string("is ") + KindOf(read.mode) + ", not a plain file");
    case base::ReadRefusal::kTooLarge:
      ThrowDamaged(path, "is " + std::to_string(read.size) +
                             " bytes, larger than the game's files can be (at most " +
                             SizeText(max_bytes) + ")");
    case base::ReadRefusal::kGrewTooLarge:
      ThrowDamaged(path,
                   "is larger than the game's files can be (at most " + SizeText(max_bytes) + ")");
  }
}

}  // namespace

std::string ReadBoundedFile(const std::string& path, std::size_t max_bytes) {
  base::BoundedRead read = base::ReadBounded(path, max_bytes);
  Raise(path, read, max_bytes);
  return std::move(read.content);
}

void CheckBoundedFile(const std::string& path, std::size_t max_bytes) {
  Raise(path, base::CheckBounded(path, max_bytes), max_bytes);
}

}  // namespace data
