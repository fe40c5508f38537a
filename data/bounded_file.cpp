// Bounded reads of the game's files: base's reader, its refusals raised in
// the data layer's words.
#include "data/bounded_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "data/file_error.h"

namespace data {
namespace {

// Reads or checks a file under a size limit by handing base's bounded reader a ThroughSeam, which
// forwards its calls to the given FileSystem. ReadBoundedFile and CheckBoundedFile pass the result
// to Raise, which turns a refusal into a FileError whose message starts with the path.
// ReadBoundedThrough hands the result back as it is.
[[noreturn]] void ThrowReadFailure(const std::string& path, int error) {
  // ENOTDIR means that a parent in the path is no folder, so the file counts as missing too.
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

// The words complete the sentence "is ..., not a plain file" in Raise.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// A unit is used only when it divides the size exactly, so the limit shown is never rounded:
// 1048576 gives "1 MiB", 2048 gives "2 KiB" and 1536 stays "1536 bytes".
std::string SizeText(std::size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
    return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// Raises the refusal in the data layer's words; returns when there is none.
void Raise(const std::string& path, const base::BoundedRead& read, std::size_t max_bytes) {
  // Both throwing helpers are [[noreturn]], so no case runs on into the next. A refusal added
  // without a case here would return as if there were none.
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
    // Unlike the case above, this message quotes only the limit and no file size.
    case base::ReadRefusal::kGrewTooLarge:
      ThrowDamaged(path,
                   "is larger than the game's files can be (at most " + SizeText(max_bytes) + ")");
  }
}

// base's reader, making its calls through the data layer's seam.
class ThroughSeam final : public base::ReadCalls {
 public:
  // Only a reference is kept, so `fs` must outlive the adapter; each function below makes its own
  // for a single call.
  explicit ThroughSeam(FileSystem& fs) : fs_(fs) {}
  int Open(const std::string& path, int flags, mode_t mode) override {
    return fs_.Open(path, flags, mode);
  }
  int Fstat(int fd, struct stat* status) override { return fs_.Fstat(fd, status); }
  ssize_t Read(int fd, char* buffer, std::size_t size) override {
    return fs_.Read(fd, buffer, size);
  }
  int Close(int fd) override { return fs_.Close(fd); }
  int Stat(const std::string& path, struct stat* status) override { return fs_.Stat(path, status); }

 private:
  FileSystem& fs_;
};

}  // namespace

std::string ReadBoundedFile(const std::string& path, std::size_t max_bytes, FileSystem& fs) {
  ThroughSeam calls(fs);
  base::BoundedRead read = base::ReadBounded(path, max_bytes, calls);
  // Raise comes before the content is taken, so a refused read never returns a partial text.
  Raise(path, read, max_bytes);
  // A member is not moved implicitly on return; without std::move the whole content would be
  // copied.
  return std::move(read.content);
}

base::BoundedRead ReadBoundedThrough(const std::string& path, std::size_t max_bytes,
                                     const base::ReadOptions& options, FileSystem& fs) {
  ThroughSeam calls(fs);
  // Nothing is raised for a refusal here, so the caller must look at it before using the content.
  return base::ReadBounded(path, max_bytes, options, calls);
}

void CheckBoundedFile(const std::string& path, std::size_t max_bytes, FileSystem& fs) {
  ThroughSeam calls(fs);
  // The temporary result lives until the full expression ends, so Raise can take it by reference.
  Raise(path, base::CheckBounded(path, max_bytes, calls), max_bytes);
}

}  // namespace data
