// The door link that serves a real caller (or a local player).
//
// It carries out the nine operations over a Transport: output collects in
// one buffer and goes out in as few writes as possible (before every input,
// at close and when the buffer grows large); input is read a byte at a time
// through the charset decoder and the line editor, within the inactivity
// limit and the caller's time left. When the caller is gone every door step
// raises failure 57 at once without touching the connection, so the game's
// failure protocol ends the call quickly. A link made from a command line
// also keeps the sysop's log.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/charset.h"
#include "door/door_link.h"
#include "door/door_log.h"
#include "door/line_editor.h"
#include "door/raw_terminal.h"
#include "door/screen_writer.h"
#include "door/transport.h"

namespace door {

// Location numbers of the door link's own steps.
enum DoorLocation : int {
  kLocAskName = 902,
  kLocPrintLine = 910,
  kLocPrint = 911,
  kLocClearScreen = 912,
  kLocInput = 920,
};

// Why the caller is gone.
enum class GoneReason { kNone, kHungUp, kSignal, kWriteFailed, kIdle, kTimeUp };

// How one call is served, decided at DoorOpen.
struct CallSettings {
  Charset caller_charset = Charset::kCp437;
  Charset mirror_charset = Charset::kCp437;
  std::chrono::milliseconds idle_limit{0};    // 0: no limit
  std::chrono::milliseconds idle_warning{0};  // how long before the limit to warn
  std::chrono::milliseconds time_left{-1};    // below 0: no limit
  // When the caller is told that the time left runs out.
  std::chrono::milliseconds first_time_warning = std::chrono::minutes(2);
  std::chrono::milliseconds last_time_warning = std::chrono::minutes(1);
  bool ask_name = false;                      // local play without a name
  std::string first_name;                     // the caller, when known
  std::string last_name;
  // From the drop file's content; 0 local; empty when the drop file gives
  // none (see door_log.h).
  std::optional<int> node = 0;
  // The board's name for the caller cannot be played (too long): the
  // caller is told this line and handed back.
  std::string name_refusal;
  // The caller is on the board's terminal: before the end, wait until the
  // board has taken what was written.
  bool drain_at_close = false;
  // Local play: the keyboard ending (a script's end) leaves the screen
  // working, so the failure lines still show. A caller's connection that
  // ends is gone both ways.
  bool keyboard_apart = false;
  std::string description;  // how the caller came, for the log
  // Standard error is the very terminal the caller's screen or the console
  // mirror goes to: a real failure's lines reach it once, not twice.
  bool stderr_shows_screen = false;
};

// The connection of one call: the caller's transport, a console mirror
// (may be null) and the terminal switched to raw mode (may be null).
struct Connection {
  std::unique_ptr<Transport> caller;
  std::unique_ptr<Transport> mirror;
  std::unique_ptr<RawTerminal> raw_terminal;
};

class LiveLink final : public DoorLink {
 public:
  static constexpr std::size_t kFlushAt = 16 * 1024;

  // A link that reads its command line at DoorOpen.
  explicit LiveLink(std::vector<std::string> args);
  // A link over a ready connection, without log (tests).
  LiveLink(const CallSettings& settings, Connection connection);
  ~LiveLink() override;

  void DoorOpen() override;
  void DoorPrintLine() override;
  void DoorPrint() override;
  void DoorClearScreen() override;
  void DoorInput() override;
  void DoorHighlightKeys() override;
  void DoorWait(int units) override;
  void DoorClose() override;
  void DoorReturn() override;
  void NoteFailure(int code, int location, const std::string& detail) override;
  void Log(const std::string& event) override;
  void NoteCallEnd(const std::string& how) override { end_note_ = how; }

  GoneReason gone_reason() const;
  // The sysop's log (a link from a command line opens its own).
  void SetLog(std::unique_ptr<DoorLog> log) { log_ = std::move(log); }

 private:
  using Clock = std::chrono::steady_clock;

  void OpenFromCommandLine();
  void Adopt(const CallSettings& settings, Connection connection);
  void AskName();
  [[noreturn]] void EndBeforeStart(const std::string& caller_line, const std::string& log_line,
                                   int status);
  void LogCallEnd();
  bool OrdinaryEnd() const;
  bool ConnectionLost() const;

  // Runs one door step under code 57: `body` returns false when the
  // connection failed. Returns false when the step was skipped.
  template <class Body>
  bool Step(int location, bool reads, Body&& body);

  bool Alive(bool reads);
  void MarkGone(GoneReason reason);
  Colours Current() const;
  Colours AfterLineEnd() const;
  void EndLine();
  // Draws the same thing on the caller's screen and the console mirror.
  template <class Fn>
  void Render(Fn&& fn) {
    fn(*caller_screen_);
    if (mirror_screen_) fn(*mirror_screen_);
  }
  bool FlushIfLarge();
  bool Flush();

  void InputAt(int location);
  bool ReadLine();
  bool ConsumePending();
  void RedrawInput();
  bool CheckTimers(Clock::time_point now);
  int WaitMillis(Clock::time_point now) const;
  void Notice(const std::string& text);

  std::vector<std::string> args_;
  std::string program_ = "tradewyn";  // the program's file name, for messages
  CallSettings settings_;
  Connection connection_;
  std::unique_ptr<ScreenWriter> caller_screen_;
  std::unique_ptr<ScreenWriter> mirror_screen_;
  std::unique_ptr<InputDecoder> decoder_;
  std::unique_ptr<DoorLog> log_;
  LineEditor editor_;
  std::string pending_input_;  // bytes read but not yet given to the editor
  std::size_t pending_pos_ = 0;

  // The prompt of the input under way, kept to redraw it after a notice.
  std::string prompt_;
  Colours prompt_colours_;
  bool prompt_keys_ = false;

  bool highlight_ = false;
  bool opened_ = false;
  bool closed_ = false;
  bool returned_ = false;
  GoneReason gone_ = GoneReason::kNone;
  bool keyboard_gone_ = false;  // local play: no more keys, screen still there
  bool fatal_noted_ = false;
  int fatal_code_ = 0;
  int fatal_location_ = 0;
  std::string fatal_detail_;
  bool calm_end_ = false;          // the caller is gone: the failure lines go nowhere
  bool lines_to_console_ = false;  // a real failure after the caller left
  bool lines_also_to_console_ = false;  // a real failure: for the board's log too
  bool ended_by_game_ = false;     // DoorClose came while the caller was there
  bool end_logged_ = false;
  std::string end_note_;  // a call end of the link's own, for the log

  Clock::time_point call_end_;  // when the time left runs out
  Clock::time_point last_key_;
  bool idle_warned_ = false;
  int time_warnings_ = 0;  // 1: two minutes left told, 2: one minute left told
};

}  // namespace door
