// The files' own form of what a command leaves as it was.
//
// Field reading drops the blanks before a field, so a number the game wrote
// as " 54.23" loads as "54.23". A call writes back what it loaded; the tool
// gives back the blanks of every field it did not change, so that its
// change touches only the rows it changes.
#pragma once

#include "data/tables.h"

namespace sysop {

// Each field of the tables whose text is still the text read from
// stock.dat or trduser.dat gets the file's form back, the blanks before it
// included. Rows are found by their place (stocks) or in order by their
// fields (players, some of whom may have left). Reads the files as they are
// now: call it under the lock, after the fresh read.
void KeepStoredForm(data::StockTable& stocks, data::PlayerTable& players);

}  // namespace sysop
