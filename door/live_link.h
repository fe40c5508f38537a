// The door link that serves a real caller (or a local player).
//
// It carries out the nine operations over a Transport: output collects in
// one buffer and goes out in as few writes as possible (before every input,
// at close and when the buffer grows large); input is read a byte at a time
// through the charset decoder and the line editor, within the inactivity
// limit and the caller's time left. When the caller is gone every door step
// raises failure 57 at once without touching the connection, so the game's
// failure protocol ends the call quickly.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "door/charset.h"
#include "door/door_link.h"
#include "door/line_editor.h"
#include "door/raw_terminal.h"
#include "door/screen_writer.h"
#include "door/transport.h"

namespace door {

// Location numbers of the door link's own steps.
enum DoorLocation : int {
  kLocDoorOpen = 901,
  kLocAskName = 902,
  kLocPrintLine = 910,
  kLocPrint = 911,
  kLocClearScreen = 912,
  kLocInput = 920,
};

// Why the caller is gone.
enum class GoneReason { kNone, kHungUp, kSignal, kWriteFailed, kIdle, kTimeUp };

// A printable word for `reason` ("hung up", "idle", ...), for the log.
const char* GoneReasonText(GoneReason reason);

// How one call is served, decided at DoorOpen.
struct CallSettings {
  Charset caller_charset = Charset::kCp437;
  Charset mirror_charset = Charset::kCp437;
  std::chrono::milliseconds idle_limit{0};    // 0: no limit
  std::chrono::milliseconds idle_warning{0};  // how long before the limit to warn
  std::chrono::milliseconds time_left{-1};    // below 0: no limit
  bool ask_name = false;                      // local play without a name
  std::string first_name;                     // the caller, when known
  std::string last_name;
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
  // A link over a ready connection (tests, and DoorOpen itself).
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

  GoneReason gone_reason() const { return gone_; }

 private:
  using Clock = std::chrono::steady_clock;

  void OpenFromCommandLine();
  void Adopt(const CallSettings& settings, Connection connection);
  void AskName();

  // Runs one door step under code 57: `body` returns false when the
  // connection failed. Returns false when the step was skipped.
  template <class Body>
  bool Step(int location, Body&& body);

  bool Alive();
  void MarkGone(GoneReason reason);
  Colours Current() const;
  Colours AfterLineEnd() const;
  void EndLine();
  template <class Fn>
  void Render(Fn&& fn);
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
  CallSettings settings_;
  Connection connection_;
  std::unique_ptr<ScreenWriter> caller_screen_;
  std::unique_ptr<ScreenWriter> mirror_screen_;
  std::unique_ptr<InputDecoder> decoder_;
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

  Clock::time_point call_end_;  // when the time left runs out
  Clock::time_point last_key_;
  bool idle_warned_ = false;
};

}  // namespace door
