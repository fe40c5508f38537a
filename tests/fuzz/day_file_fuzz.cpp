// dayfile.dat: any bytes are read or refused with one line; what is read is
// written back and reads back equal.
#include "data/data_files.h"
#include "tests/fuzz/data_files_fuzz.h"
#include "tests/support/commit_file.h"

namespace {

bool Same(const data::DayFile& a, const data::DayFile& b) {
  for (int n = 0; n < data::kDayFileLines; ++n)
    if (*a.Lines()[n] != *b.Lines()[n]) return false;
  return true;
}

data::DayFile Read(const std::string& path) { return data::ReadDayFile(path); }
void Write(const data::DayFile& day, const std::string& path) {
  testing_support::CommitFile(path, data::DayFileText(day, path));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  data::DayFile day;
  if (fuzz::ReadInput(fuzz::AsText(data, size), "dayfile.dat", Read, day))
    fuzz::RequireReadsBack(day, Write, Read, Same);
  return 0;
}
