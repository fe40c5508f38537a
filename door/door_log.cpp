// The door's log (see door_log.h): one write() per event line.
#include "door/door_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/text.h"

namespace door {
namespace {

std::string Stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

const char* EndWords(CallEnd how) {
  switch (how) {
    case CallEnd::kLeftNormally: return "left normally";
    case CallEnd::kHungUp: return "hung up";
    case CallEnd::kTimeUp: return "time used up";
    case CallEnd::kRefusedDropFile: return "refused drop file";
    case CallEnd::kRefused: return "refused";
  }
  return "unknown";
}

// Length of `text` cut to at most `limit` bytes, not inside a UTF-8 character.
std::size_t CutLength(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

DoorLog::DoorLog(std::string path, std::ostream& trouble)
    : path_(std::move(path)), trouble_(trouble) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd_ < 0) Report("cannot open the log", errno);
}

DoorLog::~DoorLog() {
  if (fd_ >= 0) ::close(fd_);
}

void DoorLog::Report(const char* doing, int err) {
  if (reported_) return;
  reported_ = true;
  trouble_ << path_ << ": " << doing << " (" << std::strerror(err)
           << "); the door goes on without it\n";
  trouble_.flush();
}

void DoorLog::Event(std::string_view text) {
  if (fd_ < 0) return;
  std::string line = Stamp() + " node " + (node_ ? std::to_string(*node_) : "?") + " pid " +
                     std::to_string(::getpid()) + ": ";
  const std::size_t kept = CutLength(text, kMaxEventLength);
  for (std::size_t i = 0; i < kept; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    line += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  }
  if (kept < text.size()) line += "...";
  line += '\n';
  // One write for the line; a regular file only writes short when it is
  // full, and then the rest follows.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Report("cannot write the log", n < 0 ? errno : ENOSPC);
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void DoorLog::CallStarted(std::string_view caller_name, std::string_view connection) {
  std::string text = "call start: " + base::Cp437ToUtf8(caller_name);
  if (!connection.empty()) {
    text += " (";
    text += connection;
    text += ")";
  }
  Event(text);
}

std::string DoorLog::EndText(CallEnd how, std::string_view detail) {
  std::string text = std::string("call end: ") + EndWords(how);
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

std::string DoorLog::IdleText(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  if (seconds >= 60 && seconds % 60 == 0) {
    const auto minutes = seconds / 60;
    return "call end: idle for " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  }
  return "call end: idle for " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

std::string DoorLog::FailureText(int code, int location, std::string_view detail) {
  std::string text = "call end: failure code " + std::to_string(code) + " at location " +
                     std::to_string(location);
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

}  // namespace door
