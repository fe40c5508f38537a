// The whole-change write and the recovery that finishes it.
#include "data/file_change.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

#include "data/bounded_file.h"
#include "data/file_error.h"

namespace data {
namespace {

constexpr std::string_view kRecordHeader = "tradewyn change 2\n";
// Older versions' records name no sizes or checksums, so nothing shows that
// the new files beside one are its own.
constexpr std::string_view kOldRecordHeader = "tradewyn change 1\n";
constexpr std::size_t kMaxRecordBytes = 64 * 1024;
// How much of a name read from a record a log line quotes.
constexpr std::size_t kMaxQuotedName = 80;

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

// One file of a change as its record names it: what the file gets and how
// that content is recognised.
struct RecordedFile {
  std::string target;
  std::uint64_t size = 0;
  std::uint64_t checksum = 0;
};

std::string FileLine(const RecordedFile& file) {
  return file.target + "\n" + std::to_string(file.size) + " " + std::to_string(file.checksum) +
         "\n";
}

bool ParseNumber(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

bool ParseSizeLine(std::string_view line, RecordedFile& file) {
  const auto blank = line.find(' ');
  return blank != std::string_view::npos && ParseNumber(line.substr(0, blank), file.size) &&
         ParseNumber(line.substr(blank + 1), file.checksum);
}

// A name read from a record, short enough for a log line; never cut inside
// a UTF-8 character.
std::string Quoted(const std::string& name) {
  if (name.size() <= kMaxQuotedName) return name;
  std::size_t cut = kMaxQuotedName;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut) + "...";
}

// The files of a whole record in `files`; otherwise why it is none, in
// words for the log.
std::string ParseRecord(const std::string& text, std::vector<RecordedFile>& files) {
  if (text.compare(0, kOldRecordHeader.size(), kOldRecordHeader) == 0)
    return "it was written by an older version of the game and cannot be checked";
  const std::string damaged = "it is damaged or cut short";
  if (text.compare(0, kRecordHeader.size(), kRecordHeader) != 0) return damaged;
  const auto end = text.rfind("end ");
  if (end == std::string::npos || end < kRecordHeader.size() ||
      ChecksumLine(std::string_view(text).substr(0, end)) != std::string_view(text).substr(end))
    return damaged;
  std::size_t at = kRecordHeader.size();
  while (at < end) {
    const auto target_end = text.find('\n', at);
    if (target_end == std::string::npos || target_end >= end) return damaged;
    const auto size_end = text.find('\n', target_end + 1);
    if (size_end == std::string::npos || size_end >= end) return damaged;
    RecordedFile file;
    file.target = text.substr(at, target_end - at);
    if (file.target.empty() ||
        !ParseSizeLine(std::string_view(text).substr(target_end + 1, size_end - target_end - 1),
                       file))
      return damaged;
    files.push_back(std::move(file));
    at = size_end + 1;
  }
  return files.empty() ? damaged : std::string();
}

// The record's text, or why there is none to carry out (empty: read).
std::string ReadRecord(const std::string& record, std::string& text) {
  struct stat status;
  if (lstat(record.c_str(), &status) != 0) return "it cannot be read";
  if (S_ISLNK(status.st_mode)) return "it is a symbolic link, not a plain file";
  if (!S_ISREG(status.st_mode)) return "it is not a plain file";
  if (static_cast<std::uint64_t>(status.st_size) > kMaxRecordBytes)
    return "it is larger than a record of this game can be";
  try {
    text = ReadBoundedFile(record, kMaxRecordBytes);
  } catch (const FileError&) {
    return "it cannot be read";
  }
  return {};
}

// Whether `path` is a plain file (a link is not followed) with the content
// `file` records.
bool Holds(const std::string& path, const RecordedFile& file) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uint64_t>(status.st_size) != file.size)
    return false;
  try {
    return Checksum(ReadBoundedFile(path, static_cast<std::size_t>(file.size))) == file.checksum;
  } catch (const FileError&) {
    return false;
  }
}

// The files a change may give content: each data file, or for one that is
// a symbolic link, the file it points to now.
std::set<std::string> ChangeableFiles(const std::vector<std::string>& data_files) {
  std::set<std::string> targets;
  for (const std::string& path : data_files) {
    try {
      targets.insert(TargetOf(path));
    } catch (const FileError&) {
      // A link to nothing takes no content.
    }
  }
  return targets;
}

// The moves that carry out the record, in `moves`; otherwise why it must be
// dropped. Every named file must be its new file, or be in place already.
std::string CheckRecordedFiles(const std::vector<RecordedFile>& files,
                               const std::vector<std::string>& data_files,
                               std::vector<RecordedMove>& moves) {
  const std::set<std::string> changeable = ChangeableFiles(data_files);
  for (const RecordedFile& file : files) {
    if (!changeable.count(file.target))
      return "it names " + Quoted(file.target) + ", which is not one of the game's data files";
    const std::string temp = file.target + kNewFileSuffix;
    if (Exists(temp)) {
      if (!Holds(temp, file)) return temp + " is not the new file it names";
      moves.push_back({temp, file.target});
    } else if (!Holds(file.target, file)) {
      return "it names " + temp + ", which is missing, and " + file.target +
             " does not hold the content it names";
    }
  }
  return {};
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

// Removes the record for good: a record that came back after a crash could
// meet files of a later change.
void RemoveRecord(FileSystem& fs, const std::string& record) {
  fs.Unlink(record);
  SyncFolder(fs, FolderOf(record));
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

// A new file beside a link's target lies in another folder than the record;
// that folder must hold it before the record says it is there.
void FileChange::SyncOtherFolders() {
  std::set<std::string> done = {FolderOf(record_)};
  for (const Entry& entry : entries_) {
    const std::string folder = FolderOf(entry.temp);
    if (!done.insert(folder).second) continue;
    if (const int error = SyncFolder(fs_, folder))
      ThrowWriteFailure(entry.path, std::strerror(error));
  }
}

void FileChange::WriteRecord() {
  std::string body(kRecordHeader);
  for (const Entry& entry : entries_)
    body += FileLine({entry.target, entry.content.size(), Checksum(entry.content)});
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
    SyncOtherFolders();
    WriteRecord();
  } catch (const FileError&) {
    DropNewFiles();
    throw;
  }
  std::vector<RecordedMove> moves;
  for (const Entry& entry : entries_) moves.push_back({entry.temp, entry.target});
  CarryOut(fs_, moves, record_);
  RemoveRecord(fs_, record_);
  entries_.clear();
}

std::optional<std::string> FinishChange(const std::vector<std::string>& data_files, FileSystem& fs,
                                        const std::string& record) {
  std::optional<std::string> dropped;
  if (Exists(record)) {
    std::string text;
    std::vector<RecordedFile> files;
    std::vector<RecordedMove> moves;
    std::string why = ReadRecord(record, text);
    if (why.empty()) why = ParseRecord(text, files);
    if (why.empty()) why = CheckRecordedFiles(files, data_files, moves);
    if (why.empty()) {
      CarryOut(fs, moves, record);
    } else {
      dropped = "dropped the unfinished change in " + record + " (" + why +
                "); the data files stay as they were";
    }
    RemoveRecord(fs, record);
  }
  // Only what a change of the game's writes: the record's own temporary
  // file and the new files beside the data files.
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
  return dropped;
}

}  // namespace data
