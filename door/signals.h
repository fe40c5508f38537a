// Signals the door link cares about.
//
// SIGHUP (the line dropped) and SIGTERM (the board ends the door) only set
// a flag that the door link's I/O checks after every wait, so the game can
// end the call in order. SIGPIPE is ignored: a failed write is reported by
// the write itself. SIGINT and SIGQUIT (a local player's Ctrl-C) restore the
// terminal and then end the program as they normally would.
#pragma once

#include "door/terminal_mode.h"

namespace door {

// Installs the handlers; calling it again does nothing more.
void InstallSignalHandlers();

// True once SIGHUP or SIGTERM arrived.
bool HangupSeen();
// The signal that arrived first (SIGHUP or SIGTERM), or 0.
int HangupSignal();
// Forgets an earlier hangup (for tests that send one).
void ClearHangup();

// Remembers the terminal settings that a signal or exit() must put back.
void KeepTerminalForRestore(int fd, const TerminalMode& saved);
// Puts the remembered settings back now and forgets them.
void RestoreTerminal();

// Sleeps for `ms`, or less when a hangup arrives meanwhile.
void PauseMillis(int ms);

}  // namespace door
