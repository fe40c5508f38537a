// Text from outside made safe to show: on a caller's screen, in a log line,
// on the sysop's terminal.
//
// A company name or story in a hand-edited data file, a player's name from
// another board, a name typed to the sysop's tool: each may hold an escape
// sequence that would clear a screen or write to a clipboard (OSC 52), or a
// line end that would split one line in two. Every such text passes
// through VisibleText on its way out; the files keep their bytes.
#pragma once

#include <string>
#include <string_view>

namespace base {

// `text` with each control byte (0x00-0x1F and 0x7F) replaced by '?'. One
// byte stays one byte, so columns line up as before.
std::string VisibleText(std::string_view text);

}  // namespace base
