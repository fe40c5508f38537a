// What a call does to the data files, counted from its system calls
// (strace): lock takes, reads of the three data files, files written.
#pragma once

#include <optional>
#include <string>

#include "tests/e2e/harness.h"

namespace e2e {

struct FileTraffic {
  int lock_takes = 0;   // the data lock taken
  int reads = 0;        // stock.dat, trduser.dat and dayfile.dat opened to read
  int files_written = 0;  // data files opened to write for a change
  int changes = 0;      // changes committed: the commit record written and synced
  Result result;
};

// Runs `run` with `keys` under strace; nothing when strace is not there.
std::optional<FileTraffic> TraceFileTraffic(const Run& run, const std::string& keys);

}  // namespace e2e
