// The door's log, twy.log: one line per call event, for the sysop.
//
// Several nodes append to the same log at once, so each line goes out in a
// single write() on a descriptor opened with O_APPEND: lines never interleave.
// The log only takes event texts that the door link composes itself (call
// start and end, failures, refusals); nothing the caller typed at a prompt
// is ever passed to it. A log that cannot be opened or written never stops
// the game: the trouble is reported once and the call goes on.
#pragma once

#include <iostream>
#include <string>
#include <string_view>

namespace door {

// How a call ended, for CallEnded.
enum class CallEnd {
  kNormal,      // the caller left through the menu
  kCallerGone,  // the connection closed or failed
  kTimeUp,      // the time left from the drop file ran out
  kInactivity,  // the inactivity limit passed
};

// Each line reads
//   YYYY-MM-DD HH:MM:SS node N pid P: <event>
// in local time. Control bytes in an event become '?', so an event is always
// one line and holds no terminal codes; an event longer than kMaxEventLength
// bytes is cut and ends in "...".
class DoorLog {
 public:
  static constexpr std::size_t kMaxEventLength = 300;

  // Opens `path` for appending (created when missing). `trouble` receives
  // one line, once, if the log cannot be opened or written; it must outlive
  // the log.
  explicit DoorLog(std::string path = "twy.log", std::ostream& trouble = std::cerr);
  DoorLog(const DoorLog&) = delete;
  DoorLog& operator=(const DoorLog&) = delete;
  ~DoorLog();

  // The node named in every later line; 0 until set (local play, or before
  // the drop file is read).
  void SetNode(int node) { node_ = node; }

  // "call start: NAME", or "call start: NAME (CONNECTION)" when `connection`
  // says how the caller came (e.g. "DOOR32.SYS, telnet socket").
  void CallStarted(std::string_view caller_name, std::string_view connection = {});
  // "call end: normal" / "caller gone" / "time up" / "inactivity".
  void CallEnded(CallEnd how);
  // "call end: fatal failure code C at location L".
  void CallEndedByFailure(int code, int location);
  // "failure code C at location L: DETAIL" (": DETAIL" left out when empty).
  void Failure(int code, int location, std::string_view detail);
  // Any other event, as given (e.g. a refused drop file, a busy market).
  void Event(std::string_view text);

  bool is_open() const { return fd_ >= 0; }

 private:
  void Report(const char* doing, int err);

  std::string path_;
  std::ostream& trouble_;
  int fd_ = -1;
  int node_ = 0;
  bool reported_ = false;
};

}  // namespace door
