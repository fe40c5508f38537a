// The whole-change write and the recovery that finishes it.
#include "data/file_change.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "data/bounded_file.h"
#include "data/file_error.h"

namespace data {
namespace {

constexpr std::string_view kRecordHeader = "tradewyn change 1\n";
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

[[noreturn]] void ThrowWriteFailure(const std::string& path, const std::string& why) {
  throw FileError(FileProblem::kCannotWrite,
                  "could not write " + path + ": " + why +
                      " - check free disk space and permissions in the game folder");
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that receives new content: the path itself, or for a symbolic
// link the file it finally points to.
std::string TargetOf(const std::string& path) {
  struct stat link;
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr)
    ThrowWriteFailure(path, std::string("it is a link whose file cannot be found (") +
                                std::strerror(errno) + ")");
  return resolved;
}

// A rename can still fail after the commit point; what makes it fail for
// certain is found before anything is written.
void CheckReplaceable(const std::string& path, const std::string& target) {
  struct stat status;
  if (stat(target.c_str(), &status) != 0) return;  // a new file
  if (S_ISDIR(status.st_mode)) ThrowWriteFailure(path, "it is a folder, not a file");
  if (!S_ISREG(status.st_mode)) ThrowWriteFailure(path, "it is not a plain file");
}

// The permission bits the new file gets: the old file's, or the usual ones
// for a new file.
mode_t ModeFor(const std::string& target) {
  struct stat old_file;
  if (stat(target.c_str(), &old_file) == 0) return old_file.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Run as root (a sysop's tool), the new file keeps the old one's owner so
// the board's door user can still write it.
void KeepOwner(int fd, const std::string& target) {
  struct stat old_file;
  if (geteuid() != 0 || stat(target.c_str(), &old_file) != 0) return;
  if (fchown(fd, old_file.st_uid, old_file.st_gid) != 0) {
    // Not fatal: the content is what matters; the sysop is told by check.
  }
}

// Writes all of `content`; errno tells why when it returns false.
bool WriteAll(FileSystem& fs, int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = fs.Write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes `content` to `path` and makes it durable; 0 or the errno.
int WriteDurably(FileSystem& fs, const std::string& path, std::string_view content, mode_t mode,
                 const std::string& owner_of) {
  const int fd = fs.Open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return errno;
  // Some file systems have no permission bits; the write goes on without.
  (void)fchmod(fd, mode);
  KeepOwner(fd, owner_of);
  int error = 0;
  if (!WriteAll(fs, fd, content) || fs.Sync(fd) != 0) error = errno;
  if (fs.Close(fd) != 0 && error == 0) error = errno;
  return error;
}

// Makes renames and removals in `folder` durable; 0 or the errno. A file
// system that cannot sync a folder (EINVAL) counts as done.
int SyncFolder(FileSystem& fs, const std::string& folder) {
  const int fd = fs.Open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  int error = 0;
  if (fs.Sync(fd) != 0 && errno != EINVAL) error = errno;
  fs.Close(fd);
  return error;
}

bool Exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string ChecksumLine(std::string_view body) {
  return "end " + std::to_string(Checksum(body)) + "\n";
}

struct RecordedMove {
  std::string temp;
  std::string target;
};

// The moves of a whole record; false for anything else (cut short, damaged,
// or naming a move that is not "X.twy-new" onto X).
bool ParseRecord(const std::string& text, std::vector<RecordedMove>& moves) {
  if (text.compare(0, kRecordHeader.size(), kRecordHeader) != 0) return false;
  const auto end = text.rfind("end ");
  if (end == std::string::npos || ChecksumLine(std::string_view(text).substr(0, end)) !=
                                      std::string_view(text).substr(end))
    return false;
  std::size_t at = kRecordHeader.size();
  while (at < end) {
    const auto temp_end = text.find('\n', at);
    if (temp_end == std::string::npos || temp_end >= end) return false;
    const auto target_end = text.find('\n', temp_end + 1);
    if (target_end == std::string::npos || target_end >= end) return false;
    RecordedMove move{text.substr(at, temp_end - at),
                      text.substr(temp_end + 1, target_end - temp_end - 1)};
    if (move.target.empty() || move.temp != move.target + kNewFileSuffix) return false;
    moves.push_back(std::move(move));
    at = target_end + 1;
  }
  return !moves.empty();
}

// The record's text; `found` says whether there is a record at all. One
// that cannot be read (no plain file, too large to be ours) reads as empty,
// which is no whole record.
std::string ReadRecord(const std::string& record, bool& found) {
  try {
    std::string text = ReadBoundedFile(record, kMaxRecordBytes);
    found = true;
    return text;
  } catch (const FileError& error) {
    found = error.problem() != FileProblem::kMissing;
    return {};
  }
}

void CarryOut(FileSystem& fs, const std::vector<RecordedMove>& moves, const std::string& record) {
  std::set<std::string> folders;
  for (const RecordedMove& move : moves) {
    if (Exists(move.temp) && fs.Rename(move.temp, move.target) != 0)
      ThrowWriteFailure(move.target, std::string("the change recorded in ") + record +
                                         " cannot be finished (" + std::strerror(errno) + ")");
    folders.insert(FolderOf(move.target));
  }
  for (const std::string& folder : folders) SyncFolder(fs, folder);
}

// "stock.dat.AB12cd": what older versions' mkstemp writes left behind.
bool IsOldTempName(const std::string& name, const std::string& data_file) {
  if (name.size() != data_file.size() + 7 || name.compare(0, data_file.size(), data_file) != 0 ||
      name[data_file.size()] != '.')
    return false;
  for (std::size_t i = data_file.size() + 1; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c)) return false;
  }
  return true;
}

// One scan of each folder that holds data files.
void RemoveOldTemps(FileSystem& fs, const std::vector<std::string>& data_files) {
  std::map<std::string, std::vector<std::string>> bases_by_folder;
  for (const std::string& path : data_files)
    bases_by_folder[FolderOf(path)].push_back(BaseNameOf(path));
  for (const auto& [folder, bases] : bases_by_folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) continue;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir))
      for (const std::string& base : bases)
        if (IsOldTempName(entry->d_name, base)) found.push_back(entry->d_name);
    closedir(dir);
    for (const std::string& name : found)
      fs.Unlink(folder == "." ? name : folder + "/" + name);
  }
}

}  // namespace

FileChange::FileChange(FileSystem& fs, std::string record) : fs_(fs), record_(std::move(record)) {}

void FileChange::Replace(const std::string& path, std::string content) {
  for (Entry& entry : entries_) {
    if (entry.path == path) {
      entry.content = std::move(content);
      return;
    }
  }
  entries_.push_back({path, {}, {}, std::move(content)});
}

void FileChange::WriteNewFile(const Entry& entry) {
  if (const int error =
          WriteDurably(fs_, entry.temp, entry.content, ModeFor(entry.target), entry.target))
    ThrowWriteFailure(entry.path, std::strerror(error));
}

void FileChange::WriteRecord() {
  std::string body(kRecordHeader);
  for (const Entry& entry : entries_) body += entry.temp + "\n" + entry.target + "\n";
  const std::string text = body + ChecksumLine(body);
  const std::string record_temp = record_ + kNewFileSuffix;
  int error = WriteDurably(fs_, record_temp, text, ModeFor(record_temp), record_);
  if (error == 0 && fs_.Rename(record_temp, record_) != 0) error = errno;
  if (error == 0) error = SyncFolder(fs_, FolderOf(record_));
  if (error != 0) {
    fs_.Unlink(record_);
    fs_.Unlink(record_temp);
    ThrowWriteFailure(record_, std::strerror(error));
  }
}

void FileChange::DropNewFiles() {
  for (const Entry& entry : entries_)
    if (!entry.temp.empty()) fs_.Unlink(entry.temp);
}

void FileChange::Commit() {
  if (entries_.empty()) return;
  try {
    for (Entry& entry : entries_) {
      entry.target = TargetOf(entry.path);
      // A line end would split the record's line of this file.
      if (entry.target.find('\n') != std::string::npos)
        ThrowWriteFailure(entry.path, "its name holds a line end");
      CheckReplaceable(entry.path, entry.target);
      entry.temp = entry.target + kNewFileSuffix;
      WriteNewFile(entry);
    }
    WriteRecord();
  } catch (const FileError&) {
    DropNewFiles();
    throw;
  }
  std::vector<RecordedMove> moves;
  for (const Entry& entry : entries_) moves.push_back({entry.temp, entry.target});
  CarryOut(fs_, moves, record_);
  fs_.Unlink(record_);
  entries_.clear();
}

void FinishChange(const std::vector<std::string>& data_files, FileSystem& fs,
                  const std::string& record) {
  bool found = false;
  const std::string text = ReadRecord(record, found);
  if (found) {
    std::vector<RecordedMove> moves;
    if (ParseRecord(text, moves)) CarryOut(fs, moves, record);
    fs.Unlink(record);
    SyncFolder(fs, FolderOf(record));
  }
  fs.Unlink(record + kNewFileSuffix);
  for (const std::string& path : data_files) {
    std::string target = path;
    try {
      target = TargetOf(path);
    } catch (const FileError&) {
      // A link to nothing: the reader will say so.
    }
    fs.Unlink(target + kNewFileSuffix);
  }
  RemoveOldTemps(fs, data_files);
}

}  // namespace data
