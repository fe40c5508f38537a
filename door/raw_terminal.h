// The caller's or player's terminal switched to character-at-a-time input.
//
// The door link echoes and edits the line itself and ends its lines with
// CR LF, so the terminal must do neither: canonical mode, echo and output
// processing go off (TCSANOW) while the link runs and come back at close,
// at exit and on a fatal signal.
#pragma once

#include "door/terminal_mode.h"

#include <string>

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
  TerminalMode saved_{};
};

// Whether the local console shows UTF-8: on POSIX its locale says so; on
// Windows never, for the door puts the console in code page 437 itself
// (RawTerminal, the console mirror), whatever the environment says.
bool ConsoleTakesUtf8();
// Text of the command line (a local player's name), in the console's
// encoding, as the CP437 bytes the game keeps names in; what CP437 lacks
// is '?'.
std::string ConsoleTextToCp437(const std::string& text);

// Writes `text` and a line end to standard error in one write: CR LF on a
// terminal (which may be raw, without output processing), else LF.
void WriteConsoleLine(const std::string& text);

}  // namespace door
