// Text from the sysop's files, made safe to show.
//
// The data files and twy.ini are edited by hand; a company name or story
// holding an escape sequence would clear every caller's screen or write to
// their clipboard (OSC 52). Every such text passes through VisibleText on its
// way to the screen; the files keep their bytes.
#pragma once

#include <string>
#include <string_view>

namespace game {

// `text` with each control byte (0x00-0x1F and 0x7F) replaced by '?'. One
// byte stays one byte, so columns line up as before.
std::string VisibleText(std::string_view text);

}  // namespace game
