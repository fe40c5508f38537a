// The nine door operations over a real connection.
#include "door/live_link.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "door/command_line.h"
#include "door/open_call.h"
#include "door/revision.h"
#include "door/signals.h"

namespace door {
namespace {

constexpr int kCommPortError = 57;
constexpr int kMaxWaitMillis = 500;  // a missed SIGHUP is noticed this soon
constexpr Colours kNoticeColours{7, 0, 1};

std::string ProgramFile(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) return "tradewyn";
  const std::string& path = args[0];
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "a minute", "90 seconds": how long a warning gives the caller.
std::string DurationText(std::chrono::milliseconds span) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span).count();
  if (seconds == 60) return "a minute";
  if (seconds > 60 && seconds % 60 == 0) return std::to_string(seconds / 60) + " minutes";
  return std::to_string(std::max<long long>(seconds, 1)) + " seconds";
}

}  // namespace

const char* GoneReasonText(GoneReason reason) {
  switch (reason) {
    case GoneReason::kNone: return "here";
    case GoneReason::kHungUp: return "hung up";
    case GoneReason::kSignal: return "hangup signal";
    case GoneReason::kWriteFailed: return "connection failed";
    case GoneReason::kIdle: return "idle";
    case GoneReason::kTimeUp: return "time up";
  }
  return "?";
}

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

void LiveLink::OpenFromCommandLine() {
  const std::string program = ProgramFile(args_);
  std::vector<std::string> rest;
  if (!args_.empty()) rest.assign(args_.begin() + 1, args_.end());
  CommandLine command = ParseCommandLine(rest, kRevision);
  switch (command.action) {
    case CommandLine::Action::kHelp:
      std::fputs(UsageText(program, kRevision).c_str(), stdout);
      std::fflush(stdout);
      throw ProgramEnd{0};
    case CommandLine::Action::kVersion: {
      const std::string name = state.ProgramName.empty() ? program : state.ProgramName;
      std::fputs(VersionText(name, state.ProgramVersion, program, kRevision).c_str(), stdout);
      std::fflush(stdout);
      throw ProgramEnd{0};
    }
    case CommandLine::Action::kError:
      std::fprintf(stderr, "%s: %s (see %s --help)\n", program.c_str(), command.error.c_str(),
                   program.c_str());
      throw ProgramEnd{2};
    case CommandLine::Action::kRun:
      break;
  }
  InstallSignalHandlers();
  try {
    OpenedCall call = OpenCall(command.options);
    if (!call.warning.empty()) std::fprintf(stderr, "%s: %s\n", program.c_str(), call.warning.c_str());
    Adopt(call.settings, std::move(call.connection));
  } catch (const SetupError& error) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.what());
    throw ProgramEnd{error.status()};
  }
}

void LiveLink::DoorOpen() {
  if (opened_) return;
  if (!connection_.caller) OpenFromCommandLine();
  opened_ = true;
  state.LinkReady = 1;
  state.CallerFirstName = settings_.first_name;
  state.CallerLastName = settings_.last_name;
  if (settings_.ask_name) AskName();
}

void LiveLink::AskName() {
  while (gone_ == GoneReason::kNone) {
    state.SetColour(kWhite);
    state.OutLine = "Your name: ";
    InputAt(kLocAskName);
    std::string first, last;
    SplitName(state.InputText, first, last);
    if (!first.empty()) {
      state.CallerFirstName = first;
      state.CallerLastName = last;
      state.InputText.clear();
      return;
    }
  }
}

template <class Body>
bool LiveLink::Step(int location, Body&& body) {
  for (;;) {
    state.ExpectedError = kCommPortError;
    if (Alive() && body()) {
      state.ExpectedError = 0;
      return true;
    }
    Resume resume = RaiseFailure(kCommPortError, location);
    state.ExpectedError = 0;  // the handler left 1 there when it skipped
    if (resume == Resume::AfterStep) return false;
  }
}

bool LiveLink::Alive() {
  if (gone_ != GoneReason::kNone) return false;
  if (!connection_.caller) return false;
  if (HangupSeen()) {
    MarkGone(GoneReason::kSignal);
    return false;
  }
  return true;
}

void LiveLink::MarkGone(GoneReason reason) {
  if (gone_ != GoneReason::kNone) return;
  gone_ = reason;
  state.LinkReady = 0;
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

template <class Fn>
void LiveLink::Render(Fn&& fn) {
  fn(*caller_screen_);
  if (mirror_screen_) fn(*mirror_screen_);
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
  Step(kLocPrintLine, [&] {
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
  Step(kLocPrint, [&] {
    Render([&](ScreenWriter& w) { w.Text(text, Current(), keys); });
    return FlushIfLarge();
  });
}

void LiveLink::DoorClearScreen() {
  Step(kLocClearScreen, [&] {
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
  bool done = Step(location, [&] {
    Render([&](ScreenWriter& w) { w.Text(prompt_, prompt_colours_, prompt_keys_); });
    return ReadLine();
  });
  if (!done) state.InputText.clear();
  EndLine();
}

bool LiveLink::ReadLine() {
  editor_.Reset();
  last_key_ = Clock::now();
  idle_warned_ = false;
  for (;;) {
    if (!CheckTimers(Clock::now())) return false;
    if (ConsumePending()) {
      state.InputText = editor_.text();
      Render([&](ScreenWriter& w) { w.LineEnd(AfterLineEnd()); });
      return FlushIfLarge();
    }
    if (!Flush()) return false;
    switch (connection_.caller->Read(pending_input_, WaitMillis(Clock::now()))) {
      case ReadStatus::kData:
      case ReadStatus::kTimeout:
        break;
      case ReadStatus::kInterrupted:
        if (HangupSeen()) {
          MarkGone(GoneReason::kSignal);
          return false;
        }
        break;
      case ReadStatus::kClosed:
        MarkGone(GoneReason::kHungUp);
        return false;
    }
  }
}

// Feeds what was read to the editor; true when a line ended. Bytes after
// the line end stay for the next input (a script or a fast typist).
bool LiveLink::ConsumePending() {
  while (pending_pos_ < pending_input_.size()) {
    auto byte = static_cast<unsigned char>(pending_input_[pending_pos_++]);
    if (byte != 0) {
      last_key_ = Clock::now();
      idle_warned_ = false;
    }
    std::optional<char> c = decoder_->Feed(byte);
    if (!c) continue;
    switch (editor_.Feed(*c)) {
      case LineEditor::Effect::kNothing:
        break;
      case LineEditor::Effect::kAdded:
        Render([&](ScreenWriter& w) { w.Text(std::string(1, *c), Current()); });
        break;
      case LineEditor::Effect::kErased:
        Render([](ScreenWriter& w) { w.EraseCharacter(); });
        break;
      case LineEditor::Effect::kEnter:
        pending_input_.erase(0, pending_pos_);
        pending_pos_ = 0;
        return true;
    }
  }
  pending_input_.clear();
  pending_pos_ = 0;
  return false;
}

// A line of the door's own between the caller's lines, then the prompt
// and what was typed so far again.
void LiveLink::Notice(const std::string& text) {
  Render([&](ScreenWriter& w) {
    w.LineEnd(AfterLineEnd());
    w.Text(text, kNoticeColours);
    w.LineEnd(AfterLineEnd());
  });
}

void LiveLink::RedrawInput() {
  Render([&](ScreenWriter& w) {
    w.Text(prompt_, prompt_colours_, prompt_keys_);
    w.Text(editor_.text(), Current());
  });
}

bool LiveLink::CheckTimers(Clock::time_point now) {
  if (settings_.time_left.count() >= 0 && now >= call_end_) {
    Notice("Your time is up for this call. Goodbye!");
    Flush();
    MarkGone(GoneReason::kTimeUp);
    return false;
  }
  if (settings_.idle_limit.count() <= 0) return true;
  if (now - last_key_ >= settings_.idle_limit) {
    Notice("No key for too long: the call ends here. Goodbye!");
    Flush();
    MarkGone(GoneReason::kIdle);
    return false;
  }
  if (!idle_warned_ && now - last_key_ >= settings_.idle_limit - settings_.idle_warning) {
    idle_warned_ = true;
    Notice("Are you still there? Press a key within " + DurationText(settings_.idle_warning) +
           " or the call ends.");
    RedrawInput();
  }
  return true;
}

int LiveLink::WaitMillis(Clock::time_point now) const {
  using std::chrono::milliseconds;
  milliseconds wait{kMaxWaitMillis};
  auto until = [&](Clock::time_point t) {
    wait = std::min(wait, std::max(milliseconds{0},
                                   std::chrono::duration_cast<milliseconds>(t - now)));
  };
  if (settings_.time_left.count() >= 0) until(call_end_);
  if (settings_.idle_limit.count() > 0) {
    until(last_key_ + settings_.idle_limit);
    if (!idle_warned_) until(last_key_ + settings_.idle_limit - settings_.idle_warning);
  }
  // Round up so that a wait never ends a hair before its deadline.
  return static_cast<int>(wait.count()) + (wait.count() < kMaxWaitMillis ? 1 : 0);
}

void LiveLink::DoorWait(int units) {
  if (opened_ && !closed_ && gone_ == GoneReason::kNone) Flush();
  const auto end = Clock::now() + std::chrono::seconds(units);
  // Nobody waits for a retry once the caller is gone.
  while (gone_ == GoneReason::kNone) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return;
    if (poll(nullptr, 0, static_cast<int>(left.count())) < 0 && HangupSeen())
      MarkGone(GoneReason::kSignal);
  }
}

void LiveLink::DoorClose() {
  if (closed_) return;
  closed_ = true;
  if (opened_) Flush();
  if (connection_.raw_terminal) connection_.raw_terminal->Restore();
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
