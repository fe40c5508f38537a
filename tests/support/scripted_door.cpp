// The scripted door: answers from a list, screens recorded as pages of lines.
#include "tests/support/scripted_door.h"

#include <utility>

namespace testing_support {

namespace {
// Plays the caller's side of a door in memory. Text waiting in state.OutLine is taken by the print
// and input calls, stamped with the current colours and appended by Emit to the open line of the
// last page. DoorInput also moves the next scripted answer into state.InputText and echoes it, or
// raises a failure once the list is empty. Tests read the pages, prompts and counters afterwards.
constexpr int kLocScriptedInput = 9901;

// Background 0 is left out, so bright text in colour 1 on 7 with highlighted keys gives "{1/7+k}"
// and plain colour 4 gives "{4}".
std::string Tag(const Run& r) {
  std::string tag = "{" + std::to_string(r.fg);
  if (r.bg != 0) tag += "/" + std::to_string(r.bg);
  if (r.bright) tag += "+";
  if (r.keys) tag += "k";
  return tag + "}";
}
}  // namespace

std::string Line::Text() const {
  std::string out;
  for (const Run& r : runs) out += r.text;
  return out;
}

std::string Line::Describe() const {
  std::string out;
  // Starts empty, so the first printed run always gets its tag. Answers leave it alone: text after
  // an answer is tagged only if its colour differs from the text before the answer.
  std::string last_tag;
  for (const Run& r : runs) {
    if (r.input) {
      out += "<" + r.text + ">";
      continue;
    }
    if (r.text.empty()) continue;
    std::string tag = Tag(r);
    if (tag != last_tag) out += tag;
    last_tag = tag;
    out += r.text;
  }
  return out;
}

std::vector<std::string> Page::Texts() const {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.Text());
  return out;
}

std::vector<std::string> Page::Describe() const {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.Describe());
  return out;
}

ScriptedDoor::ScriptedDoor(std::vector<std::string> answers)
    : answers_(answers.begin(), answers.end()), pages_(1) {}

void ScriptedDoor::DoorOpen() {
  state.CallerFirstName = first_name;
  state.CallerLastName = last_name;
  state.LinkReady = 1;
}

void ScriptedDoor::Emit(const std::string& text, bool keys, bool input) {
  // Lines are opened by the first piece printed, so several DoorPrint calls and a closing
  // DoorPrintLine share one Line.
  if (!line_open_) {
    pages_.back().lines.emplace_back();
    line_open_ = true;
  }
  Run run{text, state.TextColour, state.BackColour, state.BrightFlag, keys, input};
  pages_.back().lines.back().runs.push_back(std::move(run));
}

void ScriptedDoor::EndLine() {
  if (!line_open_) pages_.back().lines.emplace_back();
  line_open_ = false;
  // Background and brightness fall back at a line end; the text colour carries over.
  state.BackColour = 0;
  state.BrightFlag = 0;
}

void ScriptedDoor::DoorPrintLine() {
  // The exchange clears the flag as it is read, so a highlight covers one print and no more.
  Emit(state.OutLine, std::exchange(highlight_, false), false);
  state.OutLine.clear();
  EndLine();
}

void ScriptedDoor::DoorPrint() {
  Emit(state.OutLine, std::exchange(highlight_, false), false);
  state.OutLine.clear();
}

void ScriptedDoor::DoorClearScreen() {
  pages_.emplace_back();
  line_open_ = false;
}

void ScriptedDoor::DoorInput() {
  prompts.push_back(state.OutLine);
  Emit(state.OutLine, std::exchange(highlight_, false), false);
  state.OutLine.clear();
  for (;;) {
    if (!answers_.empty()) {
      state.InputText = answers_.front();
      answers_.pop_front();
      Emit(state.InputText, false, true);
      EndLine();
      return;
    }
    // Out of answers: the caller is gone, as the real link reports it.
    if (line_open_) EndLine();
    state.ExpectedError = 57;
    state.InputText.clear();
    // When this returns anything but AfterStep, the loop looks for an answer again and raises
    // again if there is still none. The line is closed by then, so retries add no blank lines.
    door::Resume r = RaiseFailure(57, kLocScriptedInput);
    state.ExpectedError = 0;
    if (r == door::Resume::AfterStep) return;
  }
}

void ScriptedDoor::DoorHighlightKeys() { highlight_ = true; }
void ScriptedDoor::DoorWait(int) { ++waits; }
void ScriptedDoor::DoorClose() {
  ++closes;
  state.LinkReady = 0;
}
void ScriptedDoor::DoorReturn() { ++returns; }

std::vector<std::string> ScriptedDoor::AllTexts() const {
  std::vector<std::string> out;
  for (const Page& p : pages_)
    for (const Line& l : p.lines) out.push_back(l.Text());
  return out;
}

}  // namespace testing_support
