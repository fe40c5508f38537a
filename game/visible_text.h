// Text from the sysop's files, made safe to show.
//
// The data files and twy.ini are edited by hand; a company name or story
// holding an escape sequence would clear every caller's screen or write to
// their clipboard (OSC 52). Every such text passes through VisibleText on its
// way to the screen; the files keep their bytes. The cleaning is base's, the
// one the log lines and the sysop's tool use too.
#pragma once

#include "base/visible_text.h"

namespace game {

// `text` with each control byte (0x00-0x1F and 0x7F) replaced by '?'.
using base::VisibleText;

}  // namespace game
