// stock.dat: any bytes are read or refused with one line; what is read is
// written back and reads back equal.
#include "data/data_files.h"
#include "tests/fuzz/data_files_fuzz.h"
#include "tests/support/commit_file.h"

namespace {

bool Same(const data::StockTable& a, const data::StockTable& b) {
  for (int s = 0; s < data::kStockCount; ++s)
    for (int f = 0; f < data::kStockFields; ++f)
      if (*a[s].Fields()[f] != *b[s].Fields()[f]) return false;
  return true;
}

data::StockTable Read(const std::string& path) { return data::ReadStockFile(path); }
void Write(const data::StockTable& stocks, const std::string& path) {
  testing_support::CommitFile(path, data::StockFileText(stocks, path));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  data::StockTable stocks;
  if (fuzz::ReadInput(fuzz::AsText(data, size), "stock.dat", Read, stocks))
    fuzz::RequireReadsBack(stocks, Write, Read, Same);
  return 0;
}
