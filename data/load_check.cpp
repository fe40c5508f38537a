// The starting cash must fit a field of trduser.dat before a new player is
// enrolled with it.
#include "data/load_check.h"

#include <string>

#include "data/data_files.h"
#include "data/file_error.h"

namespace data {
namespace {

// Line of dayfile.dat that holds the starting cash.
constexpr int kStartingCashLine = 9;

// Shown quoted in the message, short enough for one screen line.
std::string Quoted(const std::string& value) {
  return "\"" + (value.size() > 20 ? value.substr(0, 20) + "..." : value) + "\"";
}

}  // namespace

void CheckValuesToWrite(const DayFile& day, bool enrols_caller) {
  if (!enrols_caller) return;
  // Field reading would end the cash at a comma (line 9 holds no other
  // separator: a line ends at a line end, the text at an end-of-file mark).
  if (day.startingCash.find(',') == std::string::npos) return;
  throw FileError(FileProblem::kBadContent,
                  std::string(kDayFile) + " line " + std::to_string(kStartingCashLine) +
                      " (starting cash): " + Quoted(day.startingCash) + " holds a comma, which " +
                      kPlayerFile + " cannot store; write the amount without commas, e.g. 5000");
}

}  // namespace data
