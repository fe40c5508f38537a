// A door link for tests: feeds scripted answers and records what the game
// shows, line by line, with the colour state of every piece.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "door/door_link.h"

namespace testing_support {

struct Run {
  std::string text;
  int fg = 7;
  int bg = 0;
  int bright = 0;
  bool keys = false;   // printed after DoorHighlightKeys
  bool input = false;  // the caller's answer echoed after a prompt
};

struct Line {
  std::vector<Run> runs;
  std::string Text() const;  // the plain text of the line
  // Text with a colour tag before every run whose colour differs from the
  // run before: "{fg}" or "{fg/bg}", "+" for bright, "k" for highlighted
  // keys, e.g. "{4}TRADEWYN:  {1/7}Main Menu". An answer shows as "<text>".
  std::string Describe() const;
};

// One screen: the lines between two clear screens.
struct Page {
  std::vector<Line> lines;
  std::vector<std::string> Texts() const;
  std::vector<std::string> Describe() const;
};

class ScriptedDoor final : public door::DoorLink {
 public:
  explicit ScriptedDoor(std::vector<std::string> answers = {});

  void Answer(const std::string& line) { answers_.push_back(line); }

  void DoorOpen() override;
  void DoorPrintLine() override;
  void DoorPrint() override;
  void DoorClearScreen() override;
  void DoorInput() override;
  void DoorHighlightKeys() override;
  void DoorWait(int units) override;
  void DoorClose() override;
  void DoorReturn() override;
  void Log(const std::string& event) override { logged.push_back(event); }

  // Everything shown, split at each clear screen (the first page is what
  // came before the first clear screen, often empty).
  const std::vector<Page>& pages() const { return pages_; }
  const Page& LastPage() const { return pages_.back(); }
  // All lines of all pages, as plain text.
  std::vector<std::string> AllTexts() const;
  std::vector<std::string> prompts;  // every prompt shown, in order
  std::vector<std::string> logged;   // every event for the sysop's log
  int waits = 0;                     // DoorWait calls
  int closes = 0;                    // DoorClose calls
  int returns = 0;                   // DoorReturn calls
  std::string first_name = "Jane";
  std::string last_name = "Doe";

 private:
  void Emit(const std::string& text, bool keys, bool input);
  void EndLine();

  std::deque<std::string> answers_;
  std::vector<Page> pages_;
  bool line_open_ = false;
  bool highlight_ = false;
};

}  // namespace testing_support
