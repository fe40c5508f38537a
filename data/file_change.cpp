// The whole-change write and the recovery that finishes it.
#include "data/file_change.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <initializer_list>
#include <map>
#include <set>
#include <string_view>

#include "base/path_text.h"
#include "data/bounded_file.h"
#include "data/file_error.h"
#include "data/file_stamp.h"
#include "data/seen_file.h"
#include "data/write_all.h"

namespace data {
namespace {

// A log of records in place, each holding only the files its change gave
// content, each file as the bytes from where it first differs (the whole
// file, the first time a log names it) and its new size; a status line
// after the header names the end of the records its files hold.
constexpr std::string_view kRecordHeader = "tradewyn change 5\n";
// The version before: each record held every file changed since the log
// began, whole, and the status named no end.
constexpr std::string_view kWholeLogHeader = "tradewyn change 4\n";
// Older: the same without the status line, always settled at once.
constexpr std::string_view kUnstatedRecordHeader = "tradewyn change 3\n";
// The status line: "recorded" (its files may not hold it yet) or "applied",
// the boot in which the files were given their content and where the
// records they hold end (a record after that end is not vouched for).
// Always this wide, so that it is written over in place.
constexpr std::size_t kStatusWidth = 65;
constexpr std::size_t kBootIdWidth = 36;
constexpr std::size_t kStatusAt = 18;  // after the header
constexpr std::size_t kBodyAt = kStatusAt + kStatusWidth + 1;
// The version before's status line: "applied" and the boot alone.
constexpr std::size_t kWholeStatusWidth = 44;
constexpr std::size_t kWholeBodyAt = kStatusAt + kWholeStatusWidth + 1;
// An older version's record: new files beside the old, renamed into place.
constexpr std::string_view kRenameRecordHeader = "tradewyn change 2\n";
// Older still: no sizes or checksums, so nothing shows that the new files
// beside one are its own.
constexpr std::string_view kOldRecordHeader = "tradewyn change 1\n";
// A data file is read up to 1 MiB; a change writes a handful.
constexpr std::size_t kMaxRecordBytes = 16 * 1024 * 1024;
// A log longer than this starts anew at the next change.
constexpr std::size_t kMaxLogBytes = 1024 * 1024;
// How much of a name read from a record a log line quotes.
constexpr std::size_t kMaxQuotedName = 80;

[[noreturn]] void ThrowWriteFailure(const std::string& path, const std::string& why) {
  throw FileError(FileProblem::kCannotWrite,
                  "could not write " + path + ": " + why +
                      " - check free disk space and permissions in the game folder");
}

std::string FolderOf(const std::string& path) { return base::FolderOf(path); }

// The file that receives new content: the path itself, or for a symbolic
// link the file it finally points to.
std::string TargetOf(FileSystem& fs, const std::string& path) {
  struct stat link;
  if (fs.Lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  std::string resolved;
  if (fs.Realpath(path, resolved) != 0)
    ThrowWriteFailure(path, std::string("it is a link whose file cannot be found (") +
                                std::strerror(errno) + ")");
  return resolved;
}

// A rename can still fail after the commit point; what makes it fail for
// certain is found before anything is written.
void CheckReplaceable(FileSystem& fs, const std::string& path, const std::string& target) {
  struct stat status;
  if (fs.Stat(target, &status) != 0) return;  // a new file
  if (S_ISDIR(status.st_mode)) ThrowWriteFailure(path, "it is a folder, not a file");
  if (!S_ISREG(status.st_mode)) ThrowWriteFailure(path, "it is not a plain file");
}

// The permission bits a new file beside `target` gets: the old file's, or
// the usual ones for a file made anew.
mode_t ModeFor(FileSystem& fs, const std::string& target) {
  struct stat old_file;
  if (fs.Stat(target, &old_file) == 0) return old_file.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Run as root (a sysop's tool), the new file keeps the old one's owner so
// the board's door user can still write it.
void KeepOwner(FileSystem& fs, int fd, const std::string& target) {
  struct stat old_file;
  if (geteuid() != 0 || fs.Stat(target, &old_file) != 0) return;
  if (fs.Fchown(fd, old_file.st_uid, old_file.st_gid) != 0) {
    // Not fatal: the content is what matters.
  }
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

// Whether something is at `path`; a look that fails for another reason
// than its absence counts as there (the open that follows says why).
bool Exists(FileSystem& fs, const std::string& path) {
  struct stat status;
  return fs.Lstat(path, &status) == 0 || errno != ENOENT;
}

// Writes `content` whole to `temp`, the new file beside `target`, and makes
// it durable; 0 or the errno. A new file an earlier change left there is
// written over.
int WriteNewFile(FileSystem& fs, const std::string& temp, const std::string& target,
                 std::string_view content) {
  const mode_t mode = ModeFor(fs, target);
  const int fd =
      fs.Open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode);
  if (fd < 0) return errno;
  // Some file systems have no permission bits; the write goes on without.
  (void)fs.Fchmod(fd, mode);
  KeepOwner(fs, fd, target);
  int error = WriteAll(fs, fd, content);
  if (error == 0 && fs.DataSync(fd) != 0) error = errno;
  if (fs.Close(fd) != 0 && error == 0) error = errno;
  return error;
}

// Opens the file `target` for rewriting in place, or makes it when
// `make`; never through a link at its name, never anything but a plain
// file. The descriptor, or -1 with errno set.
int OpenForRewrite(FileSystem& fs, const std::string& target, bool make,
                   struct stat* found = nullptr) {
  const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                    (make ? O_CREAT | O_EXCL : 0);
  const int fd = fs.Open(target, flags, 0666);
  if (fd < 0) return -1;
  struct stat status;
  const bool looked = fs.Fstat(fd, &status) == 0;
  if (!looked || !S_ISREG(status.st_mode)) {
    const int error = looked ? EINVAL : errno;
    fs.Close(fd);
    errno = error;
    return -1;
  }
  if (found) *found = status;
  return fd;
}

// Gives the open file `content` in place, and makes it durable when
// `sync`; 0 or the errno.
// `size`: the file's size before, when known (-1 else): a file no longer
// than the new content needs no cut.
// `from_start`: the descriptor may be at any offset.
int Rewrite(FileSystem& fs, int fd, std::string_view content, bool sync, off_t size = -1,
            bool from_start = false) {
  if (const int error = from_start ? PWriteAll(fs, fd, content, 0) : WriteAll(fs, fd, content))
    return error;
  if ((size < 0 || static_cast<std::size_t>(size) > content.size()) &&
      fs.Truncate(fd, static_cast<off_t>(content.size())) != 0)
    return errno;
  if (sync && fs.DataSync(fd) != 0) return errno;
  return 0;
}

// Makes the content the file `target` holds durable; 0 or the errno. Only
// a plain file is opened, never through a link at its name.
int SyncFile(FileSystem& fs, const std::string& target) {
  const int fd = fs.Open(target, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  struct stat status;
  int error = 0;
  if (fs.Fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && fs.DataSync(fd) != 0) error = errno;
  fs.Close(fd);
  return error;
}

// The checksum of the versions before (FNV-1a, a byte at a time).
std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::uint64_t Rotated(std::uint64_t value, int by) { return value << by | value >> (64 - by); }

// Eight bytes as a little-endian number, whatever the machine's order.
std::uint64_t WordAt(const char* at) {
  std::uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(at[i]);
  return word;
}

// This version's checksum: eight bytes a step in four lanes, so that a
// trade's record and files are checked in a few microseconds. It finds
// damage (a torn or lost write), not forgery.
std::uint64_t FastChecksum(std::string_view bytes) {
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ull;
  const auto mix = [](std::uint64_t hash, std::uint64_t word) {
    return Rotated((hash ^ word) * kOdd, 31);
  };
  std::uint64_t lanes[4] = {14695981039346656037ull, 0x243F6A8885A308D3ull,
                            0x13198A2E03707344ull, 0xA4093822299F31D0ull};
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 32; at += 32, left -= 32)
    for (int lane = 0; lane < 4; ++lane) lanes[lane] = mix(lanes[lane], WordAt(at + 8 * lane));
  std::uint64_t hash = mix(mix(mix(lanes[0], lanes[1]), lanes[2]), lanes[3]);
  for (; left >= 8; at += 8, left -= 8) hash = mix(hash, WordAt(at));
  for (; left > 0; ++at, --left) hash = mix(hash, static_cast<unsigned char>(*at));
  hash = mix(hash, bytes.size());
  hash ^= hash >> 29;
  hash *= kOdd;
  return hash ^ hash >> 32;
}

std::string ChecksumLine(std::string_view body) {
  return "end " + std::to_string(Checksum(body)) + "\n";
}

// Twenty digits, so that a record's size does not hang on its checksum.
std::string Wide(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  return std::string(20 - digits.size(), '0') + digits;
}

std::string WideChecksumLine(std::string_view body) { return "end " + Wide(Checksum(body)) + "\n"; }
std::string FastChecksumLine(std::string_view body) {
  return "end " + Wide(FastChecksum(body)) + "\n";
}

struct RecordedMove {
  std::string temp;
  std::string target;
};

// One file of a change as its record names it: what the file gets and how
// that content is recognised (the content itself in a record of version 3
// or 4, or as rebuilt from a log of this version's).
struct RecordedFile {
  std::string target;
  std::uint64_t size = 0;
  std::uint64_t checksum = 0;
  std::string content;
  bool fast = false;  // the checksum is FastChecksum's (this version's)
};

// One file of a record of this version: its new size, the checksum of its
// whole new content, and how that content differs from what the log gave
// the file before: the bytes before `offset` and the last `tail` bytes
// stay, and `bytes` come between them (all of it, tail 0, the first time a
// log names the file). Recovery rebuilds each file from its first piece
// on, in memory, so that carrying a log out twice does no harm.
struct Piece {
  std::string target;
  std::uint64_t size = 0;
  std::uint64_t checksum = 0;
  std::uint64_t offset = 0;
  std::uint64_t tail = 0;
  std::string bytes;
  bool Whole() const { return offset == 0 && tail == 0 && bytes.size() == size; }
};

using FileList = std::vector<std::pair<std::string, std::string>>;

// The boot this run is in, as a status line names it; empty when the
// system does not say (and then every change is settled at once).
std::string BootOf(FileSystem& fs) {
  std::string id;
  for (const char c : fs.BootId())
    if (c > ' ' && c < 0x7f) id += c;
  if (id.size() > kBootIdWidth) id.resize(kBootIdWidth);
  return id;
}

// The status line: "applied", `boot` and where the records the files hold
// end, or "recorded" for no boot.
std::string StatusLine(const std::string& boot, std::size_t end = 0) {
  std::string line =
      boot.empty() ? std::string("recorded") : "applied " + boot + " " + Wide(end);
  line.resize(kStatusWidth, ' ');
  return line + "\n";
}

// The piece that takes a file from `before` to `after`: the bytes from the
// first that differs to the last; `before` null: the whole file.
Piece PieceOf(const std::string& target, const std::string* before, const std::string& after) {
  Piece piece{target, after.size(), FastChecksum(after), 0, 0, {}};
  if (!before) {
    piece.bytes = after;
    return piece;
  }
  const std::size_t shorter = std::min(before->size(), after.size());
  // Whole blocks first: a file is some kilobytes, a trade changes a row.
  constexpr std::size_t kBlock = 64;
  std::size_t first = 0;
  while (first + kBlock <= shorter &&
         std::memcmp(before->data() + first, after.data() + first, kBlock) == 0)
    first += kBlock;
  while (first < shorter && (*before)[first] == after[first]) ++first;
  const char* const old_end = before->data() + before->size();
  const char* const new_end = after.data() + after.size();
  std::size_t tail = 0;
  while (tail + kBlock <= shorter - first &&
         std::memcmp(old_end - tail - kBlock, new_end - tail - kBlock, kBlock) == 0)
    tail += kBlock;
  while (tail < shorter - first && old_end[-1 - static_cast<std::ptrdiff_t>(tail)] ==
                                       new_end[-1 - static_cast<std::ptrdiff_t>(tail)])
    ++tail;
  piece.offset = first;
  piece.tail = tail;
  piece.bytes = after.substr(first, after.size() - tail - first);
  return piece;
}

std::string PiecesText(const std::vector<Piece>& pieces) {
  std::string text = std::to_string(pieces.size()) + "\n";
  for (const Piece& piece : pieces) {
    text += piece.target + "\n" + std::to_string(piece.size) + " " +
            std::to_string(piece.checksum) + " " + std::to_string(piece.offset) + " " +
            std::to_string(piece.tail) + " " + std::to_string(piece.bytes.size()) + "\n";
    text += piece.bytes;
    text += "\n";
  }
  return text;
}

// One record of the log: a line naming the log it belongs to (so that a
// whole record of an earlier log, left behind a shorter new one, is never
// taken for part of it), the pieces, and a checksum of both.
std::string RecordEntry(const std::string& log, const std::vector<Piece>& pieces) {
  std::string body = "record " + log + "\n" + PiecesText(pieces);
  return body + FastChecksumLine(body);
}

std::string LogStart() { return std::string(kRecordHeader) + StatusLine({}); }

// A name for a new log, unlike any earlier one's in this folder.
std::string NewLogName() {
  std::random_device random;
  const std::uint64_t name = (std::uint64_t{random()} << 32) ^ random() ^
                             static_cast<std::uint64_t>(getpid()) ^
                             static_cast<std::uint64_t>(time(nullptr)) << 20;
  return Wide(name);  // one width: a record's size is known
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

// Numbers parted by single blanks, as many as `numbers` holds.
bool ParseNumbers(std::string_view line, std::initializer_list<std::uint64_t*> numbers) {
  std::size_t at = 0;
  std::size_t n = 0;
  for (std::uint64_t* number : numbers) {
    const bool last = ++n == numbers.size();
    const auto end = last ? line.size() : line.find(' ', at);
    if (end == std::string_view::npos || !ParseNumber(line.substr(at, end - at), *number))
      return false;
    at = end + 1;
  }
  return true;
}

// A name read from a record, short enough for a log line; never cut inside
// a UTF-8 character.
std::string Quoted(const std::string& name) {
  if (name.size() <= kMaxQuotedName) return name;
  std::size_t cut = kMaxQuotedName;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut) + "...";
}

// The line at `at` (without its end) in `line`, `at` moved past it; false
// when the text ends first.
bool TakeLine(std::string_view text, std::size_t& at, std::string_view& line) {
  const auto end = text.find('\n', at);
  if (end == std::string_view::npos) return false;
  line = text.substr(at, end - at);
  at = end + 1;
  return true;
}

// A count and that many files from `at`, contents and all (versions 3 and
// 4); `at` moved past them.
bool ParseFileList(std::string_view text, std::size_t& at, std::vector<RecordedFile>& files) {
  std::string_view line;
  std::uint64_t count = 0;
  if (!TakeLine(text, at, line) || !ParseNumber(line, count) || count == 0) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    RecordedFile file;
    if (!TakeLine(text, at, line) || line.empty()) return false;
    file.target = std::string(line);
    if (!TakeLine(text, at, line) || !ParseSizeLine(line, file)) return false;
    if (file.size > text.size() - at || text.size() - at - file.size < 1 ||
        text[at + file.size] != '\n')
      return false;
    file.content = std::string(text.substr(at, file.size));
    at += file.size + 1;
    if (Checksum(file.content) != file.checksum) return false;
    files.push_back(std::move(file));
  }
  return true;
}

// A count and that many pieces from `at`; `at` moved past them. The
// record's own checksum vouches for their bytes.
bool ParsePieces(std::string_view text, std::size_t& at, std::vector<Piece>& pieces) {
  std::string_view line;
  std::uint64_t count = 0;
  if (!TakeLine(text, at, line) || !ParseNumber(line, count) || count == 0) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    Piece piece;
    std::uint64_t length = 0;
    if (!TakeLine(text, at, line) || line.empty()) return false;
    piece.target = std::string(line);
    if (!TakeLine(text, at, line) ||
        !ParseNumbers(line, {&piece.size, &piece.checksum, &piece.offset, &piece.tail, &length}))
      return false;
    if (piece.offset > piece.size || piece.tail > piece.size - piece.offset ||
        length != piece.size - piece.offset - piece.tail ||
        length > text.size() - at || text.size() - at - length < 1 || text[at + length] != '\n')
      return false;
    piece.bytes = std::string(text.substr(at, length));
    at += length + 1;
    pieces.push_back(std::move(piece));
  }
  return true;
}

// The files of a whole record of version 3 (header, files, checksum of
// both).
bool ParseUnstatedRecord(std::string_view text, std::vector<RecordedFile>& files) {
  std::size_t at = kUnstatedRecordHeader.size();
  return ParseFileList(text, at, files) && ChecksumLine(text.substr(0, at)) == text.substr(at);
}

// A log of version 4 as recovery finds it: its last whole record holds
// every file changed since it began.
struct WholeLog {
  bool whole = false;
  std::vector<RecordedFile> files;
};

// A log of this version as a change or recovery finds it: the pieces of
// its whole records in order and where the last one ends.
struct Log {
  bool whole = false;  // at least one record is whole
  std::string name;    // the log its records belong to
  std::vector<Piece> pieces;
  std::size_t end = 0;  // where the last whole record ends (a torn one may follow)
};

// One record of version 4 at `at`; `at` moved past it. `name`: the log's,
// or empty for the first record, which names it.
bool ParseWholeEntry(std::string_view text, std::size_t& at, std::string& name,
                     std::vector<RecordedFile>& files) {
  const std::size_t start = at;
  std::string_view line;
  if (!TakeLine(text, at, line) || !line.starts_with("record ")) return false;
  const std::string_view entry_name = line.substr(7);
  if (entry_name.empty() || (!name.empty() && entry_name != name)) return false;
  if (!ParseFileList(text, at, files)) return false;
  std::string_view end_line;
  const std::size_t body_end = at;
  if (!TakeLine(text, at, end_line)) return false;
  if (WideChecksumLine(text.substr(start, body_end - start)) != text.substr(body_end, at - body_end))
    return false;
  name = std::string(entry_name);
  return true;
}

WholeLog ParseWholeLog(std::string_view text) {
  WholeLog log;
  if (text.size() < kWholeBodyAt || text[kWholeBodyAt - 1] != '\n') return log;
  std::size_t at = kWholeBodyAt;
  std::string name;
  while (at < text.size()) {
    std::vector<RecordedFile> files;
    std::string entry_name = name;
    if (!ParseWholeEntry(text, at, entry_name, files)) break;
    log.whole = true;
    name = std::move(entry_name);
    log.files = std::move(files);
  }
  return log;
}

// One record of this version at `at`, its pieces added to `pieces`; `at`
// moved past it. `name`: the log's, or empty for the first record, which
// names it.
bool ParseEntry(std::string_view text, std::size_t& at, std::string& name,
                std::vector<Piece>& pieces) {
  const std::size_t start = at;
  std::string_view line;
  if (!TakeLine(text, at, line) || !line.starts_with("record ")) return false;
  const std::string_view entry_name = line.substr(7);
  if (entry_name.empty() || (!name.empty() && entry_name != name)) return false;
  std::vector<Piece> entry;
  if (!ParsePieces(text, at, entry)) return false;
  std::string_view end_line;
  const std::size_t body_end = at;
  if (!TakeLine(text, at, end_line)) return false;
  if (FastChecksumLine(text.substr(start, body_end - start)) != text.substr(body_end, at - body_end))
    return false;
  name = std::string(entry_name);
  for (Piece& piece : entry) pieces.push_back(std::move(piece));
  return true;
}

// The records of a log of this version, in order, from `at`.
Log ParseLog(std::string_view text, std::size_t at = kBodyAt) {
  Log log;
  if (text.size() < kBodyAt || text[kBodyAt - 1] != '\n') return log;
  while (at < text.size()) {
    std::string name = log.name;
    if (!ParseEntry(text, at, name, log.pieces)) break;
    log.whole = true;
    log.name = std::move(name);
    log.end = at;
  }
  return log;
}

// Gives `content` (what the pieces before gave the file) the piece; false
// where it does not fit it.
bool Apply(const Piece& piece, std::string& content) {
  if (piece.offset > content.size() || piece.tail > content.size() - piece.offset) return false;
  const std::size_t offset = static_cast<std::size_t>(piece.offset);
  content.replace(offset, content.size() - static_cast<std::size_t>(piece.tail) - offset,
                  piece.bytes);
  return content.size() == piece.size;
}

// Every file the pieces name, in the order they first name it, with the
// size and checksum its last piece gives; with `rebuild`, its content
// too, from its first piece (whole) on. False when a file's pieces do not
// make the content their checksums give.
bool FilesOf(const std::vector<Piece>& pieces, std::vector<RecordedFile>& files, bool rebuild) {
  files.clear();
  std::map<std::string, std::size_t> at;
  for (const Piece& piece : pieces) {
    auto [found, made] = at.emplace(piece.target, files.size());
    if (made) {
      if (!piece.Whole()) return false;
      files.push_back({piece.target, 0, 0, {}, true});
    }
    RecordedFile& file = files[found->second];
    if (rebuild && !Apply(piece, file.content)) return false;
    file.size = piece.size;
    file.checksum = piece.checksum;
  }
  if (rebuild)
    for (const RecordedFile& file : files)
      if (FastChecksum(file.content) != file.checksum) return false;
  return true;
}

// The files of an older version's whole record, without contents.
bool ParseRenameRecord(const std::string& text, std::vector<RecordedFile>& files) {
  const auto end = text.rfind("end ");
  if (end == std::string::npos || end < kRenameRecordHeader.size() ||
      ChecksumLine(std::string_view(text).substr(0, end)) != std::string_view(text).substr(end))
    return false;
  std::size_t at = kRenameRecordHeader.size();
  while (at < end) {
    const auto target_end = text.find('\n', at);
    if (target_end == std::string::npos || target_end >= end) return false;
    const auto size_end = text.find('\n', target_end + 1);
    if (size_end == std::string::npos || size_end >= end) return false;
    RecordedFile file;
    file.target = text.substr(at, target_end - at);
    if (file.target.empty() ||
        !ParseSizeLine(std::string_view(text).substr(target_end + 1, size_end - target_end - 1),
                       file))
      return false;
    files.push_back(std::move(file));
    at = size_end + 1;
  }
  return !files.empty();
}

enum class RecordKind {
  kLog,        // this version's: records of pieces, with a status line
  kWholeLog,   // version 4: records of whole files, with a status line
  kUnstated,   // version 3: one record in place
  kRenames,    // older: new files beside the old
};

// The files of a whole record in `files` (for a log, every file its records
// give content, rebuilt from them), and its kind; otherwise why it is none,
// in words for the log.
std::string ParseRecord(const std::string& text, std::vector<RecordedFile>& files,
                        RecordKind& kind) {
  if (text.compare(0, kOldRecordHeader.size(), kOldRecordHeader) == 0)
    return "it was written by an older version of the game and cannot be checked";
  const std::string damaged = "it is damaged or cut short";
  if (text.compare(0, kRecordHeader.size(), kRecordHeader) == 0) {
    kind = RecordKind::kLog;
    const Log log = ParseLog(text);
    if (!log.whole) return damaged;
    return FilesOf(log.pieces, files, true) ? std::string() : damaged;
  }
  if (text.compare(0, kWholeLogHeader.size(), kWholeLogHeader) == 0) {
    kind = RecordKind::kWholeLog;
    WholeLog log = ParseWholeLog(text);
    files = std::move(log.files);
    return log.whole ? std::string() : damaged;
  }
  if (text.compare(0, kUnstatedRecordHeader.size(), kUnstatedRecordHeader) == 0) {
    kind = RecordKind::kUnstated;
    return ParseUnstatedRecord(text, files) ? std::string() : damaged;
  }
  kind = RecordKind::kRenames;
  if (text.compare(0, kRenameRecordHeader.size(), kRenameRecordHeader) == 0)
    return ParseRenameRecord(text, files) ? std::string() : damaged;
  return damaged;
}

// Whether the log's status says that its files hold the records up to
// some end, in this very boot, and that end in `end`. `text` may be only
// the log's start.
bool AppliedHere(std::string_view text, const std::string& boot, std::size_t& end) {
  if (boot.empty() || text.size() < kBodyAt || text.substr(0, kStatusAt) != kRecordHeader ||
      text[kBodyAt - 1] != '\n')
    return false;
  const std::string head = "applied " + boot + " ";
  std::string_view status = text.substr(kStatusAt, kStatusWidth);
  std::uint64_t at = 0;
  if (!status.starts_with(head) || !ParseNumber(status.substr(head.size(), 20), at)) return false;
  status.remove_prefix(head.size() + 20);
  if (status.find_first_not_of(' ') != std::string_view::npos) return false;
  end = static_cast<std::size_t>(at);
  return true;
}

// Up to `size` bytes of the record at `record` into `text` (fewer where it
// ends); 0 or the errno.
int ReadRecordBytes(FileSystem& fs, const std::string& record, std::size_t size,
                    std::string& text) {
  const int fd = fs.Open(record, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
  if (fd < 0) return errno;
  text.assign(size, '\0');
  std::size_t have = 0;
  int error = 0;
  while (have < text.size()) {
    const ssize_t n = fs.Read(fd, text.data() + have, text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  fs.Close(fd);
  text.resize(have);
  return error;
}

// The log's start, up to its status line; empty when it cannot be read.
std::string ReadLogStart(FileSystem& fs, const std::string& record) {
  std::string start;
  return ReadRecordBytes(fs, record, kBodyAt, start) == 0 ? start : std::string();
}

// A record that is there but cannot be read may hold a change that stands:
// it is kept, and whatever needed it stops.
[[noreturn]] void ThrowRecordUnread(const std::string& record, int error) {
  throw FileError(error == EACCES || error == EPERM ? FileProblem::kNoPermission
                                                    : FileProblem::kBadContent,
                  record + ": cannot be read: " + std::strerror(error) +
                      "; the change it holds is kept for the next run - check the disk and "
                      "the permissions in the game folder");
}

// The record's text, or why there is none to carry out (empty: read).
// Raises FileError when it is there but cannot be read.
std::string ReadRecord(FileSystem& fs, const std::string& record, std::string& text) {
  struct stat status;
  if (fs.Lstat(record, &status) != 0) {
    if (errno == ENOENT) return "it is gone";
    ThrowRecordUnread(record, errno);
  }
  if (S_ISLNK(status.st_mode)) return "it is a symbolic link, not a plain file";
  if (!S_ISREG(status.st_mode)) return "it is not a plain file";
  if (static_cast<std::uint64_t>(status.st_size) > kMaxRecordBytes)
    return "it is larger than a record of this game can be";
  text.clear();
  if (status.st_size == 0) return {};  // nothing to read: no record in it
  // A record cut short since the look is told by its checksums.
  if (const int error = ReadRecordBytes(fs, record, static_cast<std::size_t>(status.st_size), text))
    ThrowRecordUnread(record, error);
  return {};
}

// Whether `path` is a plain file (a link is not followed) with the content
// `file` records; with `held`, that content as read.
bool Holds(FileSystem& fs, const std::string& path, const RecordedFile& file,
           std::string* held = nullptr) {
  struct stat status;
  if (fs.Lstat(path, &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uint64_t>(status.st_size) != file.size)
    return false;
  try {
    std::string content = ReadBoundedFile(path, static_cast<std::size_t>(file.size), fs);
    if ((file.fast ? FastChecksum(content) : Checksum(content)) != file.checksum) return false;
    if (held) *held = std::move(content);
    return true;
  } catch (const FileError&) {
    return false;
  }
}

// The files a change may give content: each data file, or for one that is
// a symbolic link, the file it points to now.
std::set<std::string> ChangeableFiles(FileSystem& fs, const std::vector<std::string>& data_files) {
  std::set<std::string> targets;
  for (const std::string& path : data_files) {
    try {
      targets.insert(TargetOf(fs, path));
    } catch (const FileError&) {
      // A link to nothing takes no content.
    }
  }
  return targets;
}

// Whether a record naming `target` is carried out by recovery.
bool Accepted(const std::set<std::string>& changeable, const NameRule& also,
              const std::string& target) {
  return changeable.count(target) || (also && also(target));
}

// Why a record naming `files` must be dropped, or nothing.
std::string CheckNames(FileSystem& fs, const std::vector<RecordedFile>& files,
                       const std::vector<std::string>& data_files, const NameRule& also) {
  const std::set<std::string> changeable = ChangeableFiles(fs, data_files);
  for (const RecordedFile& file : files)
    if (!Accepted(changeable, also, file.target))
      return "it names " + Quoted(file.target) + ", which is not one of the game's data files";
  return {};
}

// The moves that carry out an older version's record, in `moves`;
// otherwise why it must be dropped. Every named file must be its new file,
// or be in place already.
std::string CheckRenames(FileSystem& fs, const std::vector<RecordedFile>& files,
                         std::vector<RecordedMove>& moves) {
  for (const RecordedFile& file : files) {
    const std::string temp = file.target + kNewFileSuffix;
    if (Exists(fs, temp)) {
      if (!Holds(fs, temp, file)) return temp + " is not the new file it names";
      moves.push_back({temp, file.target});
    } else if (!Holds(fs, file.target, file)) {
      return "it names " + temp + ", which is missing, and " + file.target +
             " does not hold the content it names";
    }
  }
  return {};
}

[[noreturn]] void ThrowUnfinished(const std::string& target, const std::string& record,
                                  int error) {
  ThrowWriteFailure(target, std::string("the change recorded in ") + record +
                                " cannot be finished (" + std::strerror(error) + ")");
}

void CarryOutRenames(FileSystem& fs, const std::vector<RecordedMove>& moves,
                     const std::string& record) {
  std::set<std::string> folders;
  for (const RecordedMove& move : moves) {
    if (Exists(fs, move.temp) && fs.Rename(move.temp, move.target) != 0)
      ThrowUnfinished(move.target, record, errno);
    folders.insert(FolderOf(move.target));
  }
  for (const std::string& folder : folders) SyncFolder(fs, folder);
}

// Writes each recorded file that does not hold its content yet, and makes
// it durable when `sync`.
void CarryOutRewrites(FileSystem& fs, const std::vector<RecordedFile>& files,
                      const std::string& record, bool sync) {
  std::set<std::string> made;
  for (const RecordedFile& file : files) {
    if (Holds(fs, file.target, file)) continue;
    const bool make = !Exists(fs, file.target);
    const int fd = OpenForRewrite(fs, file.target, make);
    if (fd < 0) ThrowUnfinished(file.target, record, errno);
    const int error = Rewrite(fs, fd, file.content, sync);
    fs.Close(fd);
    if (error != 0) ThrowUnfinished(file.target, record, error);
    if (make) made.insert(FolderOf(file.target));
  }
  for (const std::string& folder : made)
    if (const int error = SyncFolder(fs, folder)) ThrowUnfinished(folder, record, error);
}

// Settles the record for good: a record that came back after a crash could
// meet files of a later change. The reused plain file is emptied; anything
// else there (a link, an older version's record) is removed.
void RetireRecord(FileSystem& fs, const std::string& record) {
  struct stat status;
  if (fs.Lstat(record, &status) == 0 && S_ISREG(status.st_mode)) {
    const int fd = fs.Open(record, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd >= 0) {
      const bool emptied = fs.Truncate(fd, 0) == 0 && fs.DataSync(fd) == 0;
      fs.Close(fd);
      if (emptied) return;
    }
  }
  fs.Unlink(record);
  SyncFolder(fs, FolderOf(record));
}

// Reads all of `text` (its size) from `offset`; 0 or the errno (EIO for a
// file that ends first).
int PReadAll(FileSystem& fs, int fd, std::string& text, off_t offset) {
  std::size_t have = 0;
  while (have < text.size()) {
    const ssize_t n =
        fs.PRead(fd, text.data() + have, text.size() - have, offset + static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    have += static_cast<std::size_t>(n);
  }
  return 0;
}

// Sets the log's status line in place, unsynced: a status that a power cut
// loses or tears names no later boot, so the log is checked in full then.
int WriteStatus(FileSystem& fs, int fd, const std::string& boot, std::size_t end) {
  return PWriteAll(fs, fd, StatusLine(boot, end), static_cast<off_t>(kStatusAt));
}

// Empties the log at the open `fd` and makes that durable: a log that a
// power cut brought back would write its files again over whatever a
// sysop put there by hand since.
void EmptyLog(FileSystem& fs, int fd) {
  if (fs.Truncate(fd, 0) == 0) fs.DataSync(fd);
}

// Makes every file the log names durable, then empties it.
void SettleLog(FileSystem& fs, const std::string& record, const std::vector<std::string>& targets) {
  for (const std::string& target : targets)
    if (const int error = SyncFile(fs, target)) ThrowUnfinished(target, record, error);
  const int fd = fs.Open(record, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
  if (fd < 0) return;
  EmptyLog(fs, fd);
  fs.Close(fd);
}

std::vector<std::string> TargetsOf(const std::vector<RecordedFile>& files) {
  std::vector<std::string> targets;
  for (const RecordedFile& file : files) targets.push_back(file.target);
  return targets;
}

// A log of this version found applied in this boot, its files checked.
struct AppliedFiles {
  bool whole = false;
  Log log;
  std::vector<RecordedFile> files;  // every file it names, with the content each holds
};

// The log at `record` when its status says its files hold all its records
// in this boot and each of them does (its size and checksum); otherwise
// one that is not whole. The status alone is not trusted: a disk put back
// under a running machine (a snapshot, a resumed virtual machine) may have
// lost what it vouches for.
AppliedFiles AppliedLog(FileSystem& fs, const std::string& record) {
  std::string text;
  std::size_t end = 0;
  AppliedFiles applied;
  if (!ReadRecord(fs, record, text).empty() || !AppliedHere(text, BootOf(fs), end)) return {};
  applied.log = ParseLog(text);
  if (!applied.log.whole || applied.log.end != end ||
      !FilesOf(applied.log.pieces, applied.files, false))
    return {};
  for (RecordedFile& file : applied.files)
    if (!Holds(fs, file.target, file, &file.content)) return {};
  applied.whole = true;
  return applied;
}

// ChangeWaiting, telling also whether the record is missing.
bool Waiting(FileSystem& fs, const std::string& record, bool& missing) {
  struct stat status;
  missing = false;
  if (fs.Lstat(record, &status) != 0) {
    // A record that cannot even be looked at may hold a change.
    missing = errno == ENOENT;
    return !missing;
  }
  if (!S_ISREG(status.st_mode)) return true;
  if (status.st_size == 0) return false;
  std::size_t end = 0;
  if (!AppliedHere(ReadLogStart(fs, record), BootOf(fs), end)) return true;
  try {
    return !AppliedLog(fs, record).whole;
  } catch (const FileError&) {
    return true;  // a log that cannot be read may hold a change
  }
}

// The log as `memory` remembers it, opened with `flags`: the same file, of
// the same size, ending in the same record's checksum line; with `size`,
// also one that goes on past that record (its size there). The
// descriptor, or -1 (the log is not as remembered, or cannot be looked at).
// Whether the log open at `fd`, of `status`, is as remembered: the same
// file, of the same size (with `longer`, or longer), ending where the
// memory's record ends in the same checksum line.
bool EndsAsRemembered(FileSystem& fs, int fd, const struct stat& status,
                      const std::string& end_line, std::uint64_t device, std::uint64_t inode,
                      std::size_t end, bool longer) {
  const auto now = static_cast<std::uint64_t>(status.st_size);
  std::string tail(end_line.size(), '\0');
  return S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_dev) == device &&
         static_cast<std::uint64_t>(status.st_ino) == inode && (longer ? now >= end : now == end) &&
         end >= tail.size() && PReadAll(fs, fd, tail, static_cast<off_t>(end - tail.size())) == 0 &&
         tail == end_line;
}

int OpenRemembered(FileSystem& fs, const std::string& record, const std::string& end_line,
                   std::uint64_t device, std::uint64_t inode, std::size_t end, int flags,
                   std::size_t* size = nullptr) {
  const int fd = fs.Open(record, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
  if (fd < 0) return -1;
  struct stat status;
  if (fs.Fstat(fd, &status) == 0 &&
      EndsAsRemembered(fs, fd, status, end_line, device, inode, end, size != nullptr)) {
    if (size) *size = static_cast<std::size_t>(status.st_size);
    return fd;
  }
  fs.Close(fd);
  return -1;
}

// The records other nodes added to a log after the one ending at `end`, up
// to `size`, all whole and of the log `name`, in a log whose status says
// its files hold them in this boot: the files they name in `targets` and
// true; false for anything else.
bool ReadLaterRecords(FileSystem& fs, int fd, const std::string& name, std::size_t end,
                      std::size_t size, std::set<std::string>& targets) {
  if (size - end > kMaxRecordBytes) return false;
  std::string start(kBodyAt, '\0');
  std::size_t applied = 0;
  if (PReadAll(fs, fd, start, 0) != 0 || !AppliedHere(start, BootOf(fs), applied) ||
      applied != size)
    return false;
  std::string text(size - end, '\0');
  if (PReadAll(fs, fd, text, static_cast<off_t>(end)) != 0) return false;
  std::size_t at = 0;
  std::vector<Piece> pieces;
  while (at < text.size()) {
    std::string log = name;
    if (!ParseEntry(text, at, log, pieces)) return false;
  }
  for (const Piece& piece : pieces) targets.insert(piece.target);
  return !pieces.empty();
}

}  // namespace

bool ChangeWaiting(const std::string& record, FileSystem& fs) {
  bool missing = false;
  return Waiting(fs, record, missing);
}

namespace {

// The length of a record's checksum line ("end ", twenty digits, a line end).
constexpr std::size_t kEndLineWidth = 25;

}  // namespace

std::size_t RecordSize(const std::vector<std::pair<std::string, std::string>>& files,
                       bool appended,
                       const std::vector<std::pair<std::string, std::string>>& before) {
  std::vector<Piece> pieces;
  for (const auto& [target, content] : files) {
    const std::string* was = nullptr;
    for (const auto& [name, old] : before)
      if (name == target) was = &old;
    pieces.push_back(PieceOf(target, was, content));
  }
  const std::size_t entry = RecordEntry(NewLogName(), pieces).size();
  return appended ? entry : LogStart().size() + entry;
}

FileChange::FileChange(FileSystem& fs, std::string record)
    : fs_(fs), record_(std::move(record)), log_limit_(kMaxLogBytes) {}

void FileChange::RecoveredBy(std::vector<std::string> data_files, NameRule also) {
  data_files_ = std::move(data_files);
  also_ = std::move(also);
}

void FileChange::Replace(const std::string& path, std::string content) {
  for (Entry& entry : entries_) {
    if (entry.path == path) {
      entry.content = std::move(content);
      return;
    }
  }
  Entry entry;
  entry.path = path;
  entry.content = std::move(content);
  entries_.push_back(std::move(entry));
}

void FileChange::SetDurability(Durability durability) { durability_ = durability; }

// A log whose files hold all its records (checked in this boot) goes on:
// the new record gives only the files of this change, and of those the
// log names already, only the bytes that differ from what it gives them.
void FileChange::ReadPending() {
  appending_ = false;
  pending_targets_.clear();
  known_.clear();
  bool any_in_place = false;
  for (const Entry& entry : entries_) any_in_place = any_in_place || entry.in_place;
  if (!any_in_place) return;
  if (TakeRemembered()) return;
  if (memory_) memory_->Forget();
  AppliedFiles applied = AppliedLog(fs_, record_);
  if (!applied.whole) return;
  for (RecordedFile& file : applied.files) {
    pending_targets_.push_back(file.target);
    // Just read, and checked against the log.
    for (Entry& entry : entries_)
      if (entry.in_place && entry.fd >= 0 && entry.target == file.target &&
          entry.size == static_cast<off_t>(file.content.size()))
        entry.before = file.content;
    known_.push_back({file.target, true, std::move(file.content), 0, 0});
  }
  appending_ = true;
  log_name_ = applied.log.name;
  log_end_ = applied.log.end;
}

// Where `file` is one of this change's and its content before is known,
// the entry takes it: from the log as read (its file checked), or from
// this process's memory when the file's status is the one it left (else
// the file is read and compared).
void FileChange::KnowBefore(const LogMemory::File& file) {
  if (!file.known) return;
  for (Entry& entry : entries_) {
    if (!entry.in_place || entry.target != file.target || entry.fd < 0) continue;
    const bool as_left = file.mark > 0 && entry.modified == file.mark &&
                         entry.inode == file.inode &&
                         entry.size == static_cast<off_t>(file.content.size());
    if (as_left) {
      entry.before = file.content;
    } else if (entry.size == static_cast<off_t>(file.content.size())) {
      try {
        if (ReadBoundedFile(entry.target, file.content.size(), fs_) == file.content)
          entry.before = file.content;
      } catch (const FileError&) {
        // Not known: the record takes the whole file.
      }
    }
  }
}

// The log as this process left it goes on from what the memory holds,
// unread; where other nodes went on after it, only their records are read,
// and the files they name are no longer known.
bool FileChange::TakeRemembered() {
  if (!memory_ || !memory_->known() || memory_->record_ != record_) return false;
  const LogMemory& memory = *memory_;
  std::size_t size = 0;
  struct stat status;
  const int kept = fs_.Lstat(record_, &status) == 0 ? memory_->TakeKept(fs_, record_, status) : -1;
  if (kept >= 0) {
    if (EndsAsRemembered(fs_, kept, status, memory.end_line_, memory.device_, memory.inode_,
                         memory.end_, true)) {
      log_fd_ = kept;
      size = static_cast<std::size_t>(status.st_size);
    } else {
      fs_.Close(kept);
    }
  } else {
    log_fd_ = OpenRemembered(fs_, record_, memory.end_line_, memory.device_, memory.inode_,
                             memory.end_, O_RDWR, &size);
  }
  if (log_fd_ < 0) return false;
  std::set<std::string> later;
  if (size > memory.end_ &&
      !ReadLaterRecords(fs_, log_fd_, memory.name_, memory.end_, size, later)) {
    fs_.Close(log_fd_);
    log_fd_ = -1;
    return false;
  }
  log_device_ = memory.device_;
  log_inode_ = memory.inode_;
  for (LogMemory::File file : memory.files_) {
    if (later.erase(file.target)) file = {file.target, false, {}, 0, 0};
    pending_targets_.push_back(file.target);
    KnowBefore(file);
    known_.push_back(std::move(file));
  }
  for (const std::string& target : later) {
    pending_targets_.push_back(target);
    known_.push_back({target, false, {}, 0, 0});
  }
  appending_ = true;
  log_name_ = memory.name_;
  log_end_ = size;
  return true;
}

// What this change made of the log, for the next to go on from.
void FileChange::Remember() {
  if (!memory_) return;
  LogMemory& memory = *memory_;
  memory.Forget();
  if (last_entry_.size() < kEndLineWidth) return;
  memory.record_ = record_;
  memory.device_ = log_device_;
  memory.inode_ = log_inode_;
  memory.end_ = written_end_;
  memory.name_ = log_name_;
  memory.end_line_ = last_entry_.substr(last_entry_.size() - kEndLineWidth);
  for (Entry& entry : entries_)
    if (entry.in_place)
      memory.files_.push_back({entry.target, true, std::move(entry.content),
                               entry.marked ? marked_ : 0, entry.inode});
  if (!appending_) return;
  for (LogMemory::File& file : known_) {
    bool changed = false;
    for (const LogMemory::File& mine : memory.files_) changed = changed || mine.target == file.target;
    if (!changed) memory.files_.push_back(std::move(file));
  }
}

// Whether recovery carries out `target`. A data file named as such and no
// link is its own target, and one; anything else is looked up in the
// targets of every data file, found once.
bool FileChange::Changeable(const std::string& target, bool by_name) {
  if (by_name && std::find(data_files_.begin(), data_files_.end(), target) != data_files_.end())
    return true;
  if (!changeable_) changeable_ = ChangeableFiles(fs_, data_files_);
  return Accepted(*changeable_, also_, target);
}

// Everything that could make a rewrite fail for certain is found before the
// commit point: each file is opened now, and a missing one is made after.
// A file recovery would not carry out gets its new file now instead.
void FileChange::OpenTargets() {
  for (Entry& entry : entries_) {
    // One look at the name tells a plain file (the target itself) from a
    // link, whose file is looked at in turn.
    struct stat status;
    bool looked = fs_.Lstat(entry.path, &status) == 0;
    int look_error = looked ? 0 : errno;
    const bool link = looked && S_ISLNK(status.st_mode);
    entry.target = link ? TargetOf(fs_, entry.path) : entry.path;
    // A line end would split the record's line of this file.
    if (entry.target.find('\n') != std::string::npos)
      ThrowWriteFailure(entry.path, "its name holds a line end");
    if (link) {
      CheckReplaceable(fs_, entry.path, entry.target);
      looked = fs_.Lstat(entry.target, &status) == 0;
      look_error = looked ? 0 : errno;
    } else if (looked && S_ISDIR(status.st_mode)) {
      ThrowWriteFailure(entry.path, "it is a folder, not a file");
    } else if (looked && !S_ISREG(status.st_mode)) {
      ThrowWriteFailure(entry.path, "it is not a plain file");
    }
    entry.in_place = Changeable(entry.target, !link);
    if (!entry.in_place) {
      entry.temp = entry.target + kNewFileSuffix;
      if (const int error = WriteNewFile(fs_, entry.temp, entry.target, entry.content)) {
        fs_.Unlink(entry.temp);
        entry.temp.clear();
        ThrowWriteFailure(entry.path, std::strerror(error));
      }
      continue;
    }
    if (!looked) {
      if (look_error != ENOENT) ThrowWriteFailure(entry.path, std::strerror(look_error));
      // Made after the commit point: its folder must take it.
      if (faccessat(AT_FDCWD, FolderOf(entry.target).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        ThrowWriteFailure(entry.path, std::strerror(errno));
      continue;
    }
    struct stat opened = status;
    entry.fd = memory_ ? memory_->TakeKept(fs_, entry.target, status) : -1;
    entry.kept = entry.fd >= 0;
    if (entry.fd < 0) entry.fd = OpenForRewrite(fs_, entry.target, false, &opened);
    if (entry.fd < 0) {
      if (errno == EINVAL || errno == ELOOP) ThrowWriteFailure(entry.path, "it is not a plain file");
      ThrowWriteFailure(entry.path, std::strerror(errno));
    }
    entry.opened = opened;
    entry.size = opened.st_size;
    entry.inode = static_cast<std::uint64_t>(opened.st_ino);
    entry.modified = ModifiedNanos(opened);
  }
}

// The record of the files rewritten in place: with `ranged`, each file
// whose content before is known gives only the bytes that differ.
std::string FileChange::EntryText(bool ranged) {
  std::vector<Piece> pieces;
  for (Entry& entry : entries_) {
    if (!entry.in_place) continue;
    pieces.push_back(
        PieceOf(entry.target, ranged && entry.before ? &*entry.before : nullptr, entry.content));
    // In place, the bytes that stay are where they were only while the
    // size stays: else all from the first that differs are written.
    const Piece& piece = pieces.back();
    entry.offset = piece.offset;
    entry.length = entry.size == static_cast<off_t>(piece.size)
                       ? piece.bytes.size()
                       : static_cast<std::size_t>(piece.size - piece.offset);
  }
  if (pieces.empty()) return {};
  return RecordEntry(log_name_, pieces);
}

// Writes and syncs the record of the files rewritten in place: the commit
// point. Its descriptor, open; -1 when every file is renamed into place. A
// log that goes on gets the record after its last whole one (the earlier
// records stay whole until the new one is synced); else the log starts
// anew, and its first record gives each file whole.
int FileChange::WriteRecord() {
  if (!appending_) log_name_ = NewLogName();
  std::string entry = EntryText(appending_);
  if (entry.empty()) return -1;
  if (appending_ && log_end_ + entry.size() > log_limit_) {
    // Starting anew empties the log before the new one is synced: every
    // file it names must be durable first, those this change rewrites too.
    for (const std::string& target : pending_targets_)
      if (const int error = SyncFile(fs_, target)) ThrowWriteFailure(target, std::strerror(error));
    appending_ = false;
    log_name_ = NewLogName();
    entry = EntryText(false);
  }
  // A log found as remembered is exactly as long as its last record: the
  // new one goes on at its end, and nothing after it needs cutting.
  int fd = appending_ ? log_fd_ : -1;
  const bool remembered = fd >= 0;
  if (log_fd_ >= 0 && !remembered) fs_.Close(log_fd_);
  log_fd_ = -1;
  const std::string text = appending_ ? entry : LogStart() + entry;
  if (text.size() > kMaxRecordBytes) {
    if (remembered) fs_.Close(fd);
    ThrowWriteFailure(record_, "the change is larger than a record of this game can be");
  }
  const bool made = !remembered && !Exists(fs_, record_);
  if (!remembered) {
    // Read and write: the next change reads its end through it.
    fd = fs_.Open(record_,
                  O_RDWR | O_CREAT | (appending_ ? 0 : O_TRUNC) | O_CLOEXEC | O_NOFOLLOW |
                      O_NONBLOCK | O_NOCTTY,
                  0666);
    if (fd < 0) {
      if (errno == ELOOP) ThrowWriteFailure(record_, "it is a symbolic link, not a plain file");
      ThrowWriteFailure(record_, std::strerror(errno));
    }
    struct stat status;
    const bool looked = fs_.Fstat(fd, &status) == 0;
    if (!looked || !S_ISREG(status.st_mode)) {
      const std::string why = looked ? "it is not a plain file" : std::strerror(errno);
      fs_.Close(fd);
      ThrowWriteFailure(record_, why);
    }
    log_device_ = static_cast<std::uint64_t>(status.st_dev);
    log_inode_ = static_cast<std::uint64_t>(status.st_ino);
  }
  // Made by root (a sysop's tool), the record belongs to the folder's owner,
  // who writes it at every change after.
  struct stat folder;
  if (made && geteuid() == 0 && fs_.Stat(FolderOf(record_), &folder) == 0 &&
      fs_.Fchown(fd, folder.st_uid, folder.st_gid) != 0) {
    // Not fatal here; the door user's next change says so.
  }
  int error = 0;
  if (appending_) {
    // The status names where the records its files hold end: this one,
    // after that end, is not taken for done until the status moves on.
    const off_t at = static_cast<off_t>(log_end_);
    error = PWriteAll(fs_, fd, text, at);
    if (error == 0 && !remembered && fs_.Truncate(fd, at + static_cast<off_t>(text.size())) != 0)
      error = errno;
  } else {
    error = WriteAll(fs_, fd, text);
  }
  if (error == 0 && fs_.DataSync(fd) != 0) error = errno;
  if (error == 0 && made) error = SyncFolder(fs_, FolderOf(record_));
  if (error != 0) {
    // The new record goes; a log that went on keeps its earlier records.
    fs_.Truncate(fd, appending_ ? static_cast<off_t>(log_end_) : 0);
    fs_.Close(fd);
    ThrowWriteFailure(record_, std::strerror(error));
  }
  written_end_ = (appending_ ? log_end_ : 0) + text.size();
  last_entry_ = std::move(entry);
  return fd;
}

void FileChange::CloseAll(int record_fd) {
  for (Entry& entry : entries_) {
    if (entry.fd >= 0) fs_.Close(entry.fd);
    entry.fd = -1;
  }
  if (record_fd >= 0) fs_.Close(record_fd);
  if (log_fd_ >= 0) fs_.Close(log_fd_);
  log_fd_ = -1;
}

// Before the commit point: the new files made so far go again.
void FileChange::DropNewFiles() {
  for (Entry& entry : entries_)
    if (!entry.temp.empty()) fs_.Unlink(entry.temp);
}

// Rewrites in place each file recovery carries out, and syncs it when
// `sync`; 0 or the errno, with the file that failed in `failed`. A file
// whose record gives only the bytes that differ gets only those, and its
// new size.
int FileChange::RewriteInPlace(std::string& failed, bool sync) {
  std::set<std::string> made;
  for (Entry& entry : entries_) {
    if (!entry.in_place) continue;
    failed = entry.target;
    if (entry.fd < 0) {
      entry.fd = OpenForRewrite(fs_, entry.target, true);
      if (entry.fd < 0) return errno;
      made.insert(FolderOf(entry.target));
    }
    if (entry.before) {
      const std::string_view bytes = std::string_view(entry.content).substr(
          static_cast<std::size_t>(entry.offset), entry.length);
      if (const int error = PWriteAll(fs_, entry.fd, bytes, static_cast<off_t>(entry.offset)))
        return error;
      if (entry.size > static_cast<off_t>(entry.content.size()) &&
          fs_.Truncate(entry.fd, static_cast<off_t>(entry.content.size())) != 0)
        return errno;
      if (sync && fs_.DataSync(entry.fd) != 0) return errno;
    } else if (const int error =
                   Rewrite(fs_, entry.fd, entry.content, sync, entry.size, entry.kept)) {
      return error;
    }
    // A time no later change can give the file, so that the status vouches
    // for what this change wrote (see SeenFile::Written); where the mark
    // cannot be set, the file is read again.
    entry.marked = marked_ > 0 && fs_.SetModified(entry.fd, marked_) == 0;
  }
  for (const std::string& folder : made) {
    failed = folder;
    if (const int error = SyncFolder(fs_, folder)) return error;
  }
  return 0;
}

// Renames each other file's new file over it; 0 or the errno, with the file
// that failed in `failed`. Each is whole, old or new, whatever stops this.
int FileChange::RenameNewFiles(std::string& failed) {
  std::set<std::string> folders;
  for (const Entry& entry : entries_) {
    if (entry.in_place) continue;
    failed = entry.target;
    if (fs_.Rename(entry.temp, entry.target) != 0) return errno;
    folders.insert(FolderOf(entry.target));
  }
  for (const std::string& folder : folders) {
    failed = folder;
    if (const int error = SyncFolder(fs_, folder)) return error;
  }
  return 0;
}

void FileChange::Commit() {
  if (entries_.empty()) return;
  int record_fd = -1;
  // Without a boot to name, no status could tell a power cut: settled now.
  const std::string boot = durability_ == Durability::kRecorded ? BootOf(fs_) : std::string();
  marked_ = 0;
  changeable_.reset();  // links may point elsewhere since an earlier commit
  try {
    OpenTargets();
    ReadPending();
    record_fd = WriteRecord();
  } catch (const FileError&) {
    CloseAll(-1);
    DropNewFiles();
    if (memory_) memory_->Forget();
    throw;
  }
  // After the commit point a failed rewrite leaves the record for
  // FinishChange. The change stands even so: the other files still get
  // theirs.
  marked_ = MarkTime();
  std::string failed, failed_rename;
  const int rewrite_error = RewriteInPlace(failed, boot.empty());
  const int rename_error = RenameNewFiles(failed_rename);
  if (rewrite_error != 0) {
    CloseAll(record_fd);
    marked_ = 0;
    if (memory_) memory_->Forget();
    ThrowUnfinished(failed, record_, rewrite_error);
  }
  if (record_fd >= 0) {
    // Only a log left applied goes on from the memory.
    if (Conclude(record_fd, boot)) {
      Remember();
      if (memory_) {
        memory_->Keep(fs_, record_, record_fd, log_device_, log_inode_);
        record_fd = -1;
      }
    } else if (memory_) {
      memory_->Forget();
    }
  }
  // The next change writes the same files: they stay open.
  if (memory_) {
    for (Entry& entry : entries_) {
      if (!entry.in_place || entry.fd < 0) continue;
      struct stat status;
      if (entry.opened.st_ino == 0 && fs_.Fstat(entry.fd, &status) == 0) entry.opened = status;
      memory_->Keep(fs_, entry.target, entry.fd, static_cast<std::uint64_t>(entry.opened.st_dev),
                    static_cast<std::uint64_t>(entry.opened.st_ino));
      entry.fd = -1;
    }
  }
  CloseAll(record_fd);
  // A file renamed into place is no part of the record: it is whole, old or
  // new, and no new file is left beside it.
  if (rename_error != 0) {
    DropNewFiles();
    ThrowWriteFailure(failed_rename, std::strerror(rename_error));
  }
  entries_.clear();
}

// The files hold the record now. Recorded only: the status says so, and
// the log stays until SettleChanges. Settled: the other files the log
// names are made durable too (the change's own are), and the log is
// emptied and synced: a log that came back after its files were changed
// again by hand would undo that change. True when the log stays, its
// status saying its files hold it.
bool FileChange::Conclude(int record_fd, const std::string& boot) {
  if (!boot.empty()) return WriteStatus(fs_, record_fd, boot, written_end_) == 0;
  for (const std::string& target : pending_targets_) {
    bool mine = false;
    for (const Entry& entry : entries_) mine = mine || (entry.in_place && entry.target == target);
    if (mine || SyncFile(fs_, target) == 0) continue;
    // Not durable yet: the log keeps it, for the next run to settle.
    return false;
  }
  EmptyLog(fs_, record_fd);
  return false;
}

std::optional<std::string> FinishChange(const std::vector<std::string>& data_files, FileSystem& fs,
                                        const std::string& record) {
  return FinishChange(data_files, NameRule(), fs, record);
}

LogMemory::~LogMemory() { CloseKept(); }

void LogMemory::Forget() {
  record_.clear();
  device_ = inode_ = 0;
  end_ = 0;
  name_.clear();
  end_line_.clear();
  files_.clear();
}

int LogMemory::FindKept(const FileSystem& fs, const std::string& path,
                        const struct stat& status) const {
  if (kept_by_ != &fs || !S_ISREG(status.st_mode)) return -1;
  for (const Kept& kept : kept_)
    if (kept.path == path && kept.device == static_cast<std::uint64_t>(status.st_dev) &&
        kept.inode == static_cast<std::uint64_t>(status.st_ino))
      return kept.fd;
  return -1;
}

int LogMemory::TakeKept(const FileSystem& fs, const std::string& path, const struct stat& status) {
  const int fd = FindKept(fs, path, status);
  if (fd >= 0)
    kept_.erase(std::find_if(kept_.begin(), kept_.end(),
                             [fd](const Kept& kept) { return kept.fd == fd; }));
  return fd;
}

void LogMemory::Keep(FileSystem& fs, const std::string& path, int fd, std::uint64_t device,
                     std::uint64_t inode) {
  // Where an inode number is too short to tell files apart (16 bits on
  // Windows), a name could come to name another file unseen: nothing is kept.
  if constexpr (sizeof(decltype(stat::st_ino)) < sizeof(std::uint64_t)) {
    fs.Close(fd);
    return;
  }
  if (kept_by_ != &fs) {
    CloseKept();
    kept_by_ = &fs;
  }
  for (Kept& kept : kept_) {
    if (kept.path != path) continue;
    if (kept.fd != fd) fs.Close(kept.fd);
    kept = {path, fd, device, inode};
    return;
  }
  kept_.push_back({path, fd, device, inode});
}

// The file system that opened them may be gone: each is closed as the
// system's own descriptor.
void LogMemory::CloseKept() {
  for (const Kept& kept : kept_) SystemFileSystem().Close(kept.fd);
  kept_.clear();
  kept_by_ = nullptr;
}

bool LogMemory::Unchanged(FileSystem& fs, const std::string& record) const {
  if (!known() || record_ != record) return false;
  struct stat status;
  const int kept = fs.Lstat(record, &status) == 0 ? FindKept(fs, record, status) : -1;
  if (kept >= 0) return EndsAsRemembered(fs, kept, status, end_line_, device_, inode_, end_, false);
  const int fd = OpenRemembered(fs, record, end_line_, device_, inode_, end_, O_RDONLY);
  if (fd < 0) return false;
  fs.Close(fd);
  return true;
}

std::optional<std::string> FinishChange(const std::vector<std::string>& data_files,
                                        const NameRule& also, FileSystem& fs,
                                        const std::string& record, const LogMemory* memory) {
  if (memory && memory->Unchanged(fs, record)) return std::nullopt;
  std::optional<std::string> dropped;
  bool missing = false;
  const bool waiting = Waiting(fs, record, missing);
  if (waiting) {
    std::string text;
    std::vector<RecordedFile> files;
    std::vector<RecordedMove> moves;
    RecordKind kind = RecordKind::kRenames;
    std::string why = ReadRecord(fs, record, text);
    if (why.empty()) why = ParseRecord(text, files, kind);
    if (why.empty()) why = CheckNames(fs, files, data_files, also);
    if (why.empty() && kind == RecordKind::kRenames) why = CheckRenames(fs, files, moves);
    if (!why.empty()) {
      dropped = "dropped the unfinished change in " + record + " (" + why +
                "); the data files stay as they were";
      RetireRecord(fs, record);
    } else if (kind == RecordKind::kLog || kind == RecordKind::kWholeLog) {
      // A run stopped or a power cut since: every file is made durable and
      // the log emptied, as after a settled change.
      CarryOutRewrites(fs, files, record, false);
      SettleLog(fs, record, TargetsOf(files));
    } else {
      if (kind == RecordKind::kUnstated) {
        CarryOutRewrites(fs, files, record, true);
      } else {
        CarryOutRenames(fs, moves, record);
      }
      RetireRecord(fs, record);
    }
  }
  // Only what an older version's change wrote: its record's own temporary
  // file and the new files beside the data files. This version never
  // leaves them, and an older one removed its record after each change: a
  // record that is there and held nothing waiting leaves none to look for.
  if (!waiting && !missing) return dropped;
  fs.Unlink(record + kNewFileSuffix);
  for (const std::string& path : data_files) {
    std::string target = path;
    try {
      target = TargetOf(fs, path);
    } catch (const FileError&) {
      // A link to nothing: the reader will say so.
    }
    fs.Unlink(target + kNewFileSuffix);
  }
  return dropped;
}

std::optional<std::string> SettleChanges(const std::vector<std::string>& data_files,
                                         const NameRule& also, FileSystem& fs,
                                         const std::string& record, LogMemory* memory) {
  std::optional<std::string> dropped = FinishChange(data_files, also, fs, record);
  if (memory && memory->known() && memory->record_ == record) {
    const int fd = OpenRemembered(fs, record, memory->end_line_, memory->device_, memory->inode_,
                                  memory->end_, O_RDONLY);
    if (fd >= 0) {
      fs.Close(fd);
      std::vector<std::string> targets;
      for (const LogMemory::File& file : memory->files_) targets.push_back(file.target);
      memory->Forget();
      SettleLog(fs, record, targets);
      return dropped;
    }
  }
  if (memory) memory->Forget();
  const AppliedFiles applied = AppliedLog(fs, record);
  if (applied.whole) SettleLog(fs, record, TargetsOf(applied.files));
  return dropped;
}

}  // namespace data
