// Reading one line from the caller within the time limits.
#include <algorithm>
#include <string>

#include "door/live_link.h"
#include "door/signals.h"

namespace door {
namespace {

constexpr int kMaxWaitMillis = 500;  // a SIGHUP that slips past poll() is seen this soon
constexpr Colours kNoticeColours{7, 0, 1};

// "a minute", "90 seconds": how long a warning gives the caller.
std::string DurationText(std::chrono::milliseconds span) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span).count();
  if (seconds == 60) return "a minute";
  if (seconds > 60 && seconds % 60 == 0) return std::to_string(seconds / 60) + " minutes";
  if (seconds <= 1) return "1 second";
  return std::to_string(seconds) + " seconds";
}

}  // namespace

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
        if (settings_.keyboard_apart) keyboard_gone_ = true;
        else MarkGone(GoneReason::kHungUp);
        return false;
    }
  }
}

// Feeds what was read to the editor; true when a line ended. Bytes after
// the line end stay for the next input (a script or a fast typist).
bool LiveLink::ConsumePending() {
  while (pending_pos_ < pending_input_.size()) {
    auto byte = static_cast<unsigned char>(pending_input_[pending_pos_++]);
    if (byte != 0) {  // an endless stream of NULs is not a caller
      last_key_ = Clock::now();
      idle_warned_ = false;
    }
    std::string typed;  // a byte that cuts a UTF-8 sequence short gives two
    decoder_->Feed(byte, typed);
    for (const char c : typed) {
      switch (editor_.Feed(c)) {
        case LineEditor::Effect::kNothing:
          break;
        case LineEditor::Effect::kAdded:
          Render([&](ScreenWriter& w) { w.Text(std::string(1, c), Current()); });
          break;
        case LineEditor::Effect::kErased:
          Render([](ScreenWriter& w) { w.EraseCharacter(); });
          break;
        case LineEditor::Effect::kEnter:
          // Only a byte's last character can end the line: the first of two
          // is always the "?" of a broken sequence.
          pending_input_.erase(0, pending_pos_);
          pending_pos_ = 0;
          return true;
      }
    }
  }
  pending_input_.clear();
  pending_pos_ = 0;
  return false;
}

// A line of the door's own between the caller's lines.
void LiveLink::Notice(const std::string& text) {
  Render([&](ScreenWriter& w) {
    w.LineEnd(AfterLineEnd());
    w.Text(text, kNoticeColours);
    w.LineEnd(AfterLineEnd());
  });
}

// The prompt and what was typed so far, again after a notice.
void LiveLink::RedrawInput() {
  Render([&](ScreenWriter& w) {
    w.Text(prompt_, prompt_colours_, prompt_keys_);
    w.Text(editor_.text(), Current());
  });
}

bool LiveLink::CheckTimers(Clock::time_point now) {
  if (settings_.time_left.count() >= 0) {
    if (now >= call_end_) {
      Notice("Your time is up for this call. Goodbye!");
      Flush();
      MarkGone(GoneReason::kTimeUp);
      return false;
    }
    // Two warnings before the time runs out; only the later one when both
    // are due at once.
    const auto left = call_end_ - now;
    const int due = left <= settings_.last_time_warning    ? 2
                    : left <= settings_.first_time_warning ? 1
                                                           : 0;
    if (due > time_warnings_) {
      time_warnings_ = due;
      Notice("You have " + DurationText(due == 2 ? settings_.last_time_warning
                                                 : settings_.first_time_warning) +
             " left in this call.");
      RedrawInput();
    }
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
  if (settings_.time_left.count() >= 0) {
    until(call_end_);
    if (time_warnings_ < 1) until(call_end_ - settings_.first_time_warning);
    if (time_warnings_ < 2) until(call_end_ - settings_.last_time_warning);
  }
  if (settings_.idle_limit.count() > 0) {
    until(last_key_ + settings_.idle_limit);
    if (!idle_warned_) until(last_key_ + settings_.idle_limit - settings_.idle_warning);
  }
  // Rounded up, so that a wait never ends a hair before its deadline.
  return static_cast<int>(wait.count()) + (wait.count() < kMaxWaitMillis ? 1 : 0);
}

}  // namespace door
