// The log line and its one write (see log_file.h).
#include "base/log_file.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "base/append_file.h"
#include "base/visible_text.h"

namespace base {
namespace {

// Length of `text` cut to at most `limit` bytes, not inside a UTF-8 character.
std::size_t CutLength(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // text[n] is the first byte dropped; while it is a continuation byte, the cut moves back. With a
  // limit of 300, 299 letters and a two-byte character, text[300] is a continuation and text[299]
  // its lead, so 299 bytes are kept.
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

std::string LocalTimeText(std::time_t moment, bool with_seconds) {
  std::tm local{};
  ::localtime_r(&moment, &local);
  char text[32];
  std::strftime(text, sizeof text, with_seconds ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d %H:%M", &local);
  return text;
}

std::string LogLine(std::string_view node, std::string_view event) {
  std::string line = LocalTimeText(std::time(nullptr)) + " node ";
  line += node;
  line += " pid " + std::to_string(::getpid()) + ": ";
  // Cut on the raw bytes, before VisibleText, so both the limit and the "..." go by the event as
  // it was given.
  const std::size_t kept = CutLength(event, kMaxLogEventLength);
  line += VisibleText(event.substr(0, kept));
  if (kept < event.size()) line += "...";
  line += '\n';
  return line;
}

LogFile::LogFile(const std::string& path)
    : fd_(OpenForAppend(path)) {
  // Taken at once, before a later call can change errno.
  if (fd_ < 0) open_error_ = errno;
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

int LogFile::Append(std::string_view node, std::string_view event) {
  if (fd_ < 0) return EBADF;
  const std::string line = LogLine(node, event);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a full disk; trying it again could loop forever.
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace base
