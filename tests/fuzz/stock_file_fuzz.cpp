// stock.dat: any bytes are read or refused with one line; what is read is
// written back and reads back equal.
#include "data/data_files.h"
#include "tests/fuzz/data_files_fuzz.h"

namespace {

bool Same(const data::StockTable& a, const data::StockTable& b) {
  for (int s = 0; s < data::kStockCount; ++s)
    for (int f = 0; f < data::kStockFields; ++f)
      if (*a[s].Fields()[f] != *b[s].Fields()[f]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RequireWrittenBack(fuzz::AsText(data, size), "stock.dat", data::ReadStockFile,
                           data::StockFileText, Same);
  return 0;
}
