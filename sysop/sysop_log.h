// The tool's line in the game's log, twy.log, beside the calls' lines.
#pragma once

#include <iosfwd>
#include <string>

namespace sysop {

// Appends "YYYY-MM-DD HH:MM:SS node 0 pid P: sysop EVENT" with the door's
// own line writer (base/log_file.h: one write, control bytes as '?', cut
// after kMaxLogEventLength bytes; node 0 is the sysop's own). EVENT is game
// text (CP437, as names are stored) and is logged in UTF-8, as the door
// logs. A log that cannot be written is reported on `trouble`; the change is
// made all the same.
void LogEvent(const std::string& event, std::ostream& trouble);

}  // namespace sysop
