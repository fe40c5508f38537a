// The door's log, twy.log: one line per call event, for the sysop.
//
// The line itself is base's (base/log_file.h), shared with the sysop's tool:
// one write() per line, so the nodes' lines never interleave. The log only
// takes event texts that the door link composes itself (call start and end,
// failures, refusals); nothing the caller typed at a prompt is ever passed
// to it. A log that cannot be opened or written never stops the game: the
// trouble is reported once and the call goes on.
#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/log_file.h"

namespace door {

// Why a call ended, for CallEnded: one line per end says it in words.
enum class CallEnd {
  kLeftNormally,     // the caller left through the menu
  kHungUp,           // the connection closed or failed, or the board ended the door
  kTimeUp,           // the time left from the drop file ran out
  kRefusedDropFile,  // the drop file could not be read or named nobody
  kRefused,          // the call could not start for another reason
};

// Each line reads
//   YYYY-MM-DD HH:MM:SS node N pid P: <event>
// in local time, UTF-8. N is "?" when no node is known: the drop file is
// not read yet or could not be, or its content names none (CHAIN.TXT has no
// node; DORINFO has one only in its file name, and some boards name every
// node's file DORINFO1.DEF). Such a call's start line says what the file
// gave instead of a number that may be wrong. Control bytes in an event
// become '?', so an event is always one line and holds no terminal codes;
// an event longer than kMaxEventLength bytes is cut (never inside a UTF-8
// character) and ends in "..." (base::LogLine).
class DoorLog {
 public:
  static constexpr std::size_t kMaxEventLength = base::kMaxLogEventLength;

  // Opens `path` for appending (created when missing). Standard error, or
  // `trouble` when given, receives one line, once, if the log cannot be
  // opened or written; `trouble` must outlive the log. (Standard error is
  // written through stdio: the program then has no iostream to set up.)
  explicit DoorLog(std::string path = "twy.log");
  DoorLog(std::string path, std::ostream& trouble);
  DoorLog(const DoorLog&) = delete;
  DoorLog& operator=(const DoorLog&) = delete;

  // The node named in every later line; 0 until set (local play). Empty
  // when no node is known.
  void SetNode(std::optional<int> node) { node_ = node; }

  // "call start: NAME", or "call start: NAME (CONNECTION)" when `connection`
  // says how the caller came (e.g. "DOOR32.SYS, telnet socket"). The name
  // is code page 437, as the game stores it, and is logged in UTF-8.
  void CallStarted(std::string_view caller_name, std::string_view connection = {});
  // The end line: "call end: left normally", "call end: hung up", ...,
  // with ": DETAIL" when `detail` is not empty.
  void CallEnded(CallEnd how, std::string_view detail = {}) { Event(EndText(how, detail)); }
  // "call end: idle for N minutes" (or seconds, for a limit under a minute).
  void CallIdle(std::chrono::milliseconds limit) { Event(IdleText(limit)); }
  // "call end: failure code C at location L: DETAIL" (": DETAIL" left out
  // when empty).
  void CallEndedByFailure(int code, int location, std::string_view detail = {}) {
    Event(FailureText(code, location, detail));
  }
  // Any other event, as given (e.g. waiting for another node).
  void Event(std::string_view text);

  // The words of the end lines above, for a link that logs the end later.
  static std::string EndText(CallEnd how, std::string_view detail = {});
  static std::string IdleText(std::chrono::milliseconds limit);
  static std::string FailureText(int code, int location, std::string_view detail);

  bool is_open() const { return file_.is_open(); }

 private:
  void Report(const char* doing, int err);

  std::string path_;
  std::ostream* trouble_ = nullptr;  // standard error when none
  base::LogFile file_;
  std::optional<int> node_ = 0;
  bool reported_ = false;
};

}  // namespace door
