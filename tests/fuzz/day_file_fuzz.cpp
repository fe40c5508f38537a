// dayfile.dat: any bytes are read or refused with one line; what is read is
// written back and reads back equal.
#include "data/data_files.h"
#include "tests/fuzz/data_files_fuzz.h"

namespace {

bool Same(const data::DayFile& a, const data::DayFile& b) {
  for (int n = 0; n < data::kDayFileLines; ++n)
    if (*a.Lines()[n] != *b.Lines()[n]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RequireWrittenBack(fuzz::AsText(data, size), "dayfile.dat", data::ReadDayFile,
                           data::DayFileText, Same);
  return 0;
}
