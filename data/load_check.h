// Values the call will write, checked when the files are loaded.
//
// A value the files cannot store would otherwise surface only when the
// call's changes are recorded, after the caller has played a whole call and
// stock.dat has been replaced. Checked at load, it ends the call before
// anything is shown or written, with a line naming the file, line and field.
//
// Values read by field reading go back as fields and values read by line
// reading go back as lines, so they are storable as read. The one value that
// crosses over is the starting cash: a line of dayfile.dat that becomes a new
// player's cash field in trduser.dat, where a comma would split it.
#pragma once

#include "data/tables.h"

namespace data {

// Raises FileError (kBadContent) when a value that the call will write
// cannot be stored. `enrols_caller`: the call adds the caller as a new
// player, so the starting cash will be written to the player file.
void CheckValuesToWrite(const DayFile& day, bool enrols_caller);

}  // namespace data
