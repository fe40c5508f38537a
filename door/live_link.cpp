// The door steps of a live call: output, the failure protocol, close.
//
// Opening the call is in live_link_open.cpp, reading a line in
// live_link_input.cpp.
#include "door/live_link.h"

#include <signal.h>

#include <utility>

#include "door/signals.h"

namespace door {

LiveLink::LiveLink(std::vector<std::string> args) : args_(std::move(args)) {}

LiveLink::LiveLink(const CallSettings& settings, Connection connection) {
  Adopt(settings, std::move(connection));
}

LiveLink::~LiveLink() {
  if (!closed_ && opened_) Flush();
  if (connection_.raw_terminal) connection_.raw_terminal->Restore();
}

void LiveLink::Adopt(const CallSettings& settings, Connection connection) {
  settings_ = settings;
  connection_ = std::move(connection);
  caller_screen_ = std::make_unique<ScreenWriter>(settings.caller_charset);
  if (connection_.mirror) mirror_screen_ = std::make_unique<ScreenWriter>(settings.mirror_charset);
  decoder_ = std::make_unique<InputDecoder>(caller_screen_->charset());
  if (settings.time_left.count() >= 0) {
    call_end_ = Clock::now() + settings.time_left;
    // A warning whose moment has passed already is not given.
    if (settings.time_left <= settings.first_time_warning) time_warnings_ = 1;
    if (settings.time_left <= settings.last_time_warning) time_warnings_ = 2;
  }
}

GoneReason LiveLink::gone_reason() const {
  if (gone_ != GoneReason::kNone) return gone_;
  return keyboard_gone_ ? GoneReason::kHungUp : GoneReason::kNone;
}

template <class Body>
bool LiveLink::Step(int location, bool reads, Body&& body) {
  if (calm_end_) return false;  // the call is over; nobody is there to fail
  for (;;) {
    state.ExpectedError = kCommPortError;
    if (Alive(reads) && body()) {
      state.ExpectedError = 0;
      return true;
    }
    Resume resume = RaiseFailure(kCommPortError, location);
    state.ExpectedError = 0;  // the handler left 1 there when it skipped
    if (resume == Resume::AfterStep) return false;
  }
}

bool LiveLink::Alive(bool reads) {
  if (gone_ != GoneReason::kNone || !connection_.caller) return false;
  if (HangupSeen()) {
    MarkGone(GoneReason::kSignal);
    return false;
  }
  return !(reads && keyboard_gone_);
}

// LinkReady stays 1: the game's failure lines still come to the link,
// which decides where they go (see NoteFailure).
void LiveLink::MarkGone(GoneReason reason) {
  if (gone_ != GoneReason::kNone) return;
  gone_ = reason;
  caller_screen_->Take();  // nobody will read it
  if (mirror_screen_) Flush();
}

Colours LiveLink::Current() const {
  return Colours{state.TextColour, state.BackColour, state.BrightFlag};
}

Colours LiveLink::AfterLineEnd() const { return Colours{state.TextColour, 0, 0}; }

// BackColour and BrightFlag last until the end of the line they were set on.
void LiveLink::EndLine() {
  state.BackColour = 0;
  state.BrightFlag = 0;
}

bool LiveLink::FlushIfLarge() {
  bool large = caller_screen_->pending().size() >= kFlushAt ||
               (mirror_screen_ && mirror_screen_->pending().size() >= kFlushAt);
  return !large || Flush();
}

bool LiveLink::Flush() {
  if (mirror_screen_) {
    std::string bytes = mirror_screen_->Take();
    if (!bytes.empty() && !connection_.mirror->Write(bytes)) {
      mirror_screen_.reset();  // the console went away; the call goes on
      connection_.mirror->Close();
    }
  }
  if (!caller_screen_) return false;
  std::string bytes = caller_screen_->Take();
  if (gone_ != GoneReason::kNone) return false;
  if (bytes.empty()) return true;
  if (!connection_.caller->Write(bytes)) {
    MarkGone(GoneReason::kWriteFailed);
    return false;
  }
  return true;
}

void LiveLink::DoorPrintLine() {
  const bool keys = std::exchange(highlight_, false);
  const std::string text = std::exchange(state.OutLine, std::string());
  if (lines_to_console_ || lines_also_to_console_) WriteConsoleLine(text);
  if (lines_to_console_) {
    EndLine();
    return;
  }
  Step(kLocPrintLine, false, [&] {
    Render([&](ScreenWriter& w) {
      w.Text(text, Current(), keys);
      w.LineEnd(AfterLineEnd());
    });
    return FlushIfLarge();
  });
  EndLine();
}

void LiveLink::DoorPrint() {
  const bool keys = std::exchange(highlight_, false);
  const std::string text = std::exchange(state.OutLine, std::string());
  Step(kLocPrint, false, [&] {
    Render([&](ScreenWriter& w) { w.Text(text, Current(), keys); });
    return FlushIfLarge();
  });
}

void LiveLink::DoorClearScreen() {
  Step(kLocClearScreen, false, [&] {
    Colours next = Current();
    next.bg = 0;
    Render([&](ScreenWriter& w) { w.ClearScreen(next); });
    return FlushIfLarge();
  });
}

void LiveLink::DoorHighlightKeys() { highlight_ = true; }

void LiveLink::DoorInput() { InputAt(kLocInput); }

void LiveLink::InputAt(int location) {
  prompt_keys_ = std::exchange(highlight_, false);
  prompt_ = std::exchange(state.OutLine, std::string());
  prompt_colours_ = Current();
  state.InputText.clear();
  bool done = Step(location, true, [&] {
    Render([&](ScreenWriter& w) { w.Text(prompt_, prompt_colours_, prompt_keys_); });
    return ReadLine();
  });
  if (!done) state.InputText.clear();
  EndLine();
}

void LiveLink::DoorWait(int units) {
  if (opened_ && !closed_) Flush();
  const auto end = Clock::now() + std::chrono::seconds(units);
  // Nobody waits for a retry once the caller is gone.
  while (gone_ == GoneReason::kNone) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return;
    PauseMillis(static_cast<int>(left.count()));
    if (HangupSeen()) MarkGone(GoneReason::kSignal);
  }
}

// A caller who hung up, went idle or ran out of time ends the call through
// code 57 like any lost connection; that is no failure, so the sysop's log
// gets its cause and the failure lines go nowhere. A local player whose
// keys ran out still sees them on the screen. The lines of a real failure
// also go to standard error, which some boards copy into their own log;
// when the caller is gone, only there.
void LiveLink::NoteFailure(int code, int location, const std::string& detail) {
  fatal_noted_ = true;
  fatal_code_ = code;
  fatal_location_ = location;
  fatal_detail_ = detail;
  if (OrdinaryEnd()) calm_end_ = gone_ != GoneReason::kNone;
  else if (gone_ != GoneReason::kNone) lines_to_console_ = true;
  else lines_also_to_console_ = !settings_.stderr_shows_screen;
  LogCallEnd();
}

void LiveLink::Log(const std::string& event) {
  if (log_) log_->Event(event);
}

bool LiveLink::ConnectionLost() const {
  return gone_ == GoneReason::kHungUp || gone_ == GoneReason::kSignal ||
         gone_ == GoneReason::kWriteFailed;
}

bool LiveLink::OrdinaryEnd() const {
  return fatal_code_ == kCommPortError && gone_reason() != GoneReason::kNone;
}

namespace {

std::string SignalDetail(int sig) {
  if (sig == SIGTERM) return "the board ended the door (SIGTERM)";
  return "the line dropped (SIGHUP)";
}

}  // namespace

// One line per call end, with its cause.
void LiveLink::LogCallEnd() {
  if (!log_ || end_logged_) return;
  end_logged_ = true;
  if (!end_note_.empty()) {
    log_->Event(end_note_);
    return;
  }
  if (fatal_noted_ && !OrdinaryEnd()) {
    log_->CallEndedByFailure(fatal_code_, fatal_location_, fatal_detail_);
    return;
  }
  if (ended_by_game_) {
    log_->CallEnded(CallEnd::kLeftNormally);
    return;
  }
  switch (gone_reason()) {
    case GoneReason::kIdle:
      log_->CallIdle(settings_.idle_limit);
      return;
    case GoneReason::kTimeUp:
      log_->CallEnded(CallEnd::kTimeUp);
      return;
    case GoneReason::kSignal:
      log_->CallEnded(CallEnd::kHungUp, SignalDetail(HangupSignal()));
      return;
    case GoneReason::kWriteFailed:
      log_->CallEnded(CallEnd::kHungUp, "the connection failed");
      return;
    case GoneReason::kHungUp:
      log_->CallEnded(CallEnd::kHungUp, gone_ == GoneReason::kNone ? "the keyboard input ended" : "");
      return;
    case GoneReason::kNone:
      log_->CallEnded(CallEnd::kLeftNormally);
      return;
  }
}

void LiveLink::DoorClose() {
  if (closed_) return;
  closed_ = true;
  ended_by_game_ = !fatal_noted_ && gone_reason() == GoneReason::kNone;
  if (opened_) Flush();
  // The board may stop reading its terminal the moment the door exits.
  if (opened_ && settings_.drain_at_close && !ConnectionLost()) connection_.caller->Drain();
  if (connection_.raw_terminal) connection_.raw_terminal->Restore();
  if (opened_) LogCallEnd();
  state.LinkReady = 0;
}

void LiveLink::DoorReturn() {
  DoorClose();
  if (returned_) return;
  returned_ = true;
  if (connection_.caller) connection_.caller->Close();
  if (connection_.mirror) connection_.mirror->Close();
}

}  // namespace door
