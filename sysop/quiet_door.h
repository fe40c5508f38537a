// A door link with nobody on the other end, so the tool can run the game's
// own steps (ranking, the market day) that expect one.
#pragma once

#include <string>

#include "door/door_link.h"

namespace sysop {

// Shows nothing and reads empty lines. The link counts as ready, so the
// failure handler's lines go nowhere; the failure itself is kept for the
// tool to report in its own words.
class QuietDoor final : public door::DoorLink {
 public:
  QuietDoor() {
    state.LinkReady = 1;
    state.ProgramName = "Tradewyn";
    state.FilePrefix = "twy.";  // the lock and the log are the game's
  }

  void DoorOpen() override {}
  void DoorPrintLine() override { state.OutLine.clear(); }
  void DoorPrint() override { state.OutLine.clear(); }
  void DoorClearScreen() override {}
  void DoorInput() override {
    state.OutLine.clear();
    state.InputText.clear();
  }
  void DoorHighlightKeys() override {}
  void DoorWait(int) override {}
  void DoorClose() override {}
  void DoorReturn() override {}
  void NoteFailure(int code, int location, const std::string& detail) override {
    failure = detail.empty() ? "failure code " + std::to_string(code) + " at location " +
                                   std::to_string(location)
                             : detail;
  }

  std::string failure;  // the last fatal failure, in words
};

}  // namespace sysop
