// twy.commit: any bytes are carried out or dropped whole, with at most one
// line for the log, and leave nothing waiting; carrying out again changes
// nothing.
#include <unistd.h>

#include <string>
#include <vector>

#include "data/file_change.h"
#include "data/file_error.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const std::vector<std::string> kFiles = {"stock.dat", "trduser.dat", "dayfile.dat"};

// The records name the files as the game does, inside the scratch folder.
void EnterScratch() {
  static const bool entered = [] {
    const std::string folder = fuzz::ScratchPath(".");
    fuzz::Require(chdir(folder.c_str()) == 0, "cannot enter the scratch folder");
    return true;
  }();
  (void)entered;
}

std::vector<std::string> Files() {
  std::vector<std::string> contents;
  for (const std::string& file : kFiles) contents.push_back(fuzz::ReadFile(file));
  return contents;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratch();
  fuzz::WriteFile("stock.dat", "ALP,50,up\nBRV,20,down\n");
  fuzz::WriteFile("trduser.dat", "Alice,100\nBob,200\n");
  fuzz::WriteFile("dayfile.dat", "01-05-2027\n");
  fuzz::WriteFile(data::kCommitRecord, fuzz::AsText(data, size));
  try {
    if (const auto dropped = data::FinishChange(kFiles)) fuzz::RequireOneLine(*dropped);
  } catch (const data::FileError& error) {
    fuzz::RequireOneLine(error.what());
    return 0;
  }
  fuzz::Require(!data::ChangeWaiting(), "a change still waits after recovery");
  const std::vector<std::string> after = Files();
  fuzz::Require(!data::FinishChange(kFiles).has_value(), "a second recovery dropped something");
  fuzz::Require(Files() == after, "a second recovery changed the files");
  return 0;
}
