// dayfile.dat: any bytes are read or refused with one line; what is read is
// written back and reads back equal.
#include "tests/fuzz/data_files_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RequireWrittenBack(fuzz::AsText(data, size), "dayfile.dat", data::ReadDayFile,
                           data::DayFileText);
  return 0;
}
