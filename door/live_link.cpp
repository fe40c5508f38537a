// The door steps of a live call: output, the failure protocol, close.
//
// Opening the call is in live_link_open.cpp, reading a line in
// live_link_input.cpp.
#include "door/live_link.h"

#include <poll.h>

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
  if (settings.time_left.count() >= 0) call_end_ = Clock::now() + settings.time_left;
}

GoneReason LiveLink::gone_reason() const {
  if (gone_ != GoneReason::kNone) return gone_;
  return keyboard_gone_ ? GoneReason::kHungUp : GoneReason::kNone;
}

template <class Body>
bool LiveLink::Step(int location, bool reads, Body&& body) {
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

void LiveLink::MarkGone(GoneReason reason) {
  if (gone_ != GoneReason::kNone) return;
  gone_ = reason;
  state.LinkReady = 0;     // the failure lines go to the console instead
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
    if (poll(nullptr, 0, static_cast<int>(left.count())) < 0 && HangupSeen())
      MarkGone(GoneReason::kSignal);
  }
}

void LiveLink::NoteFailure(int code, int location, const std::string& detail) {
  fatal_noted_ = true;
  fatal_code_ = code;
  fatal_location_ = location;
  if (log_) log_->Failure(code, location, detail);
}

void LiveLink::Log(const std::string& event) {
  if (log_) log_->Event(event);
}

void LiveLink::LogCallEnd() {
  if (!log_) return;
  if (!end_note_.empty()) {
    log_->Event(end_note_);
    return;
  }
  switch (gone_reason()) {
    case GoneReason::kNone:
      if (fatal_noted_) log_->CallEndedByFailure(fatal_code_, fatal_location_);
      else log_->CallEnded(CallEnd::kNormal);
      return;
    case GoneReason::kIdle:
      log_->CallEnded(CallEnd::kInactivity);
      return;
    case GoneReason::kTimeUp:
      log_->CallEnded(CallEnd::kTimeUp);
      return;
    default:
      log_->CallEnded(CallEnd::kCallerGone);
      return;
  }
}

void LiveLink::DoorClose() {
  if (closed_) return;
  closed_ = true;
  if (opened_) Flush();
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
