// The game's log, twy.log: the line every program of the game writes there.
//
// The door's calls and the sysop's tool append to the same log, on several
// nodes at once, so each line goes out in a single write() on a descriptor
// opened with O_APPEND: lines never interleave. Each line reads
//   YYYY-MM-DD HH:MM:SS node N pid P: EVENT
// in local time. Control bytes in EVENT become '?', so an event is always
// one line and holds no terminal codes; an event longer than
// kMaxLogEventLength bytes is cut (never inside a UTF-8 character) and ends
// in "...".
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace base {

inline constexpr std::size_t kMaxLogEventLength = 300;

// `moment` in local time as the log's lines give it, "YYYY-MM-DD HH:MM:SS";
// without the seconds, as the sysop's tool shows when something came.
std::string LocalTimeText(std::time_t moment, bool with_seconds = true);

// The whole line, its line end included. `node` is the node's text (a
// number, or "?" when none is known); `event` is UTF-8.
std::string LogLine(std::string_view node, std::string_view event);

// The log opened for appending (created when missing, closed on exec).
// Copying makes no sense: one descriptor, closed at the end.
class LogFile {
 public:
  explicit LogFile(const std::string& path);
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  bool is_open() const { return fd_ >= 0; }
  // Why the log could not be opened (an errno); 0 when it is open.
  int open_error() const { return open_error_; }

  // Appends LogLine(node, event). A regular file only writes short when it
  // is full, and then the rest is tried again. Returns 0, or the errno that
  // stopped the line (ENOSPC when the file took nothing; EBADF when the log
  // is not open).
  int Append(std::string_view node, std::string_view event);

 private:
  int fd_ = -1;
  int open_error_ = 0;
};

}  // namespace base
