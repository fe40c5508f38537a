// The door's log (see door_log.h): the call's events in words, written by
// base's log line writer.
#include "door/door_log.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <utility>

#include "base/text.h"

namespace door {
namespace {

// Composes the words of a call's events and hands them to file_ with the node number, or "?" when
// no node is set. CallStarted and the end-of-call methods write through Event, while the static
// text builders only return the words. When the log cannot be opened or written, Report says so
// once and the call goes on.
const char* EndWords(CallEnd how) {
  switch (how) {
    case CallEnd::kLeftNormally: return "left normally";
    case CallEnd::kHungUp: return "hung up";
    case CallEnd::kTimeUp: return "time used up";
    case CallEnd::kRefusedDropFile: return "refused drop file";
    case CallEnd::kRefused: return "refused";
  }
  // Reached only by a value that is no enumerator. Without a default label, compilers can warn
  // when a new enumerator has no case.
  return "unknown";
}

}  // namespace

// file_ must open path_, not the parameter, which has been moved from. This works because path_ is
// declared before file_ and so is initialized first.
DoorLog::DoorLog(std::string path) : path_(std::move(path)), file_(path_) {
  if (!file_.is_open()) Report("cannot open the log", file_.open_error());
}

DoorLog::DoorLog(std::string path, std::ostream& trouble)
    : path_(std::move(path)), trouble_(&trouble), file_(path_) {
  if (!file_.is_open()) Report("cannot open the log", file_.open_error());
}

void DoorLog::Report(const char* doing, int err) {
  // Without this, a lasting fault such as a full disk would print the line again at each event.
  if (reported_) return;
  reported_ = true;
  const std::string line = path_ + ": " + doing + " (" + std::strerror(err) +
                           "); the door goes on without it\n";
  if (trouble_) {
    *trouble_ << line;
    trouble_->flush();
  } else {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
}

void DoorLog::Event(std::string_view text) {
  // The constructor has already reported a log that did not open.
  if (!file_.is_open()) return;
  if (const int err = file_.Append(node_ ? std::to_string(*node_) : "?", text))
    Report("cannot write the log", err);
}

void DoorLog::CallStarted(std::string_view caller_name, std::string_view connection) {
  // Only the name is converted from code page 437; the connection text is appended as it stands.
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
  // Only whole minutes are given as minutes: 300 seconds read "5 minutes", but 90 stay "90
  // seconds". A fraction of a second was already cut off above.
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
