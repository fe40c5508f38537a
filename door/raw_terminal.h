// The caller's or player's terminal switched to character-at-a-time input.
//
// The door link echoes and edits the line itself, so the terminal must not:
// canonical mode and echo go off (TCSANOW) while the link runs and come
// back at close, at exit and on a fatal signal.
#pragma once

#include <termios.h>

namespace door {

class RawTerminal {
 public:
  RawTerminal() = default;
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  ~RawTerminal() { Restore(); }

  // Switches `fd` when it is a terminal; `keep_signals` leaves Ctrl-C
  // working (local play), a remote caller's keys never raise signals.
  // Returns false when `fd` is not a terminal.
  bool Enter(int fd, bool keep_signals);
  // Puts the saved settings back; safe to call twice.
  void Restore();

 private:
  int fd_ = -1;
  termios saved_{};
};

}  // namespace door
