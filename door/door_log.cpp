// The door's log (see door_log.h): one write() per event line.
#include "door/door_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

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

const char* EndText(CallEnd how) {
  switch (how) {
    case CallEnd::kNormal: return "normal";
    case CallEnd::kCallerGone: return "caller gone";
    case CallEnd::kTimeUp: return "time up";
    case CallEnd::kInactivity: return "inactivity";
  }
  return "unknown";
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
  std::string line = Stamp() + " node " + std::to_string(node_) + " pid " +
                     std::to_string(::getpid()) + ": ";
  for (std::size_t i = 0; i < text.size() && i < kMaxEventLength; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    line += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  }
  if (text.size() > kMaxEventLength) line += "...";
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
  std::string text = "call start: ";
  text += caller_name;
  if (!connection.empty()) {
    text += " (";
    text += connection;
    text += ")";
  }
  Event(text);
}

void DoorLog::CallEnded(CallEnd how) { Event(std::string("call end: ") + EndText(how)); }

void DoorLog::CallEndedByFailure(int code, int location) {
  Event("call end: fatal failure code " + std::to_string(code) + " at location " +
        std::to_string(location));
}

void DoorLog::Failure(int code, int location, std::string_view detail) {
  std::string text = "failure code " + std::to_string(code) + " at location " +
                     std::to_string(location);
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  Event(text);
}

}  // namespace door
