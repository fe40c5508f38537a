// Run-time failures and the one handler that settles them.
//
// A failing step throws Failure with its code; the guard that runs the step
// supplies the step's location number and asks FailureHandler whether to
// skip the step, run it again after a wait, or end the run with the three
// failure lines. Failures inside door link steps reach the same handler
// through the door link's failure hook.
#pragma once

#include <stdexcept>
#include <string>

#include "data/file_error.h"
#include "door/door_link.h"

namespace game {

struct Game;

// Failure codes. The first five have settled meanings; the others are ours.
enum FailureCode : int {
  kFileNotFound = 53,
  kCommPortError = door::kCommPortError,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kPermissionDenied = 70,
  kInputPastEnd = 62,     // a data file ends before all its items are read
  kBadFileContent = 65,   // a data file holds what the game cannot use
  kCannotWriteFile = 75,  // a data file cannot be written
};

// Location numbers: one per guarded step. Each change of the data files
// (game/shared_tables.h) has one for its write.
enum Location : int {
  kLocCheckDataFiles = 1000,
  kLocDataLock = 1002,
  kLocFinishChange = 1005,
  kLocReadStockFile = 1010,
  kLocReadDayFile = 1020,
  kLocReadPlayerFile = 1030,
  kLocCheckValuesToWrite = 1035,
  kLocReadNewsFile = 1040,
  kLocWriteLogon = 1050,      // the market day with the caller's logon
  kLocWriteRecording = 1060,  // recording on the way out (and the sysop's changes)
  kLocWriteDividend = 1080,
  kLocWriteRanking = 1090,
  kLocWritePurchase = 1100,
  kLocWriteSale = 1120,
  kLocWriteAdviceFee = 1130,
  kLocWriteMarketPacket = 1140,  // a league member applying the host's market
  kLocWriteBoardReport = 1150,   // a league member's report to the host
};

// Whether a step comes at or after the read of trduser.dat in a change of
// the data files: every step does but the start-up check and those of a
// change before that read, which are named here.
constexpr bool AtOrAfterPlayerFileRead(int location) {
  switch (location) {
    case kLocCheckDataFiles:
    case kLocDataLock:
    case kLocFinishChange:
    case kLocReadStockFile:
    case kLocReadDayFile:
      return false;
    default:
      return true;
  }
}

// A failed step. `detail` says what went wrong in words for the sysop's log
// and, for codes without a description line of their own, for the caller.
// A check inside a larger step (a change of the data files) names its own
// location, and is settled there rather than at the step's.
class Failure : public std::runtime_error {
 public:
  Failure(int code, const std::string& detail)
      : std::runtime_error(detail), code_(code) {}
  Failure(int code, int location, const std::string& detail)
      : std::runtime_error(detail), code_(code), location_(location) {}
  int code() const { return code_; }
  // Where the failure is settled: its own location, else the step's.
  int LocationIn(int step_location) const {
    return location_ != kNoLocation ? location_ : step_location;
  }

 private:
  static constexpr int kNoLocation = 0;
  int code_;
  int location_ = kNoLocation;
};

// The failure code of a data file's problem.
int FailureCodeOf(data::FileProblem problem);

// Settles one failure of the step at `location`. Returns how to resume;
// a fatal failure shows the three lines, closes the door and throws
// door::ProgramEnd. `detail` is shown for codes without a description line.
door::Resume FailureHandler(Game& game, int code, int location,
                            const std::string& detail = {});

// Shows OutLine: through the door when LinkReady is 1 (the link also puts a
// real failure's lines on standard error, for the board's log), else on the
// local console (standard error).
void PrintFailureLine(Game& game);

// Runs `step`, settling any Failure it throws as FailureHandler says.
template <class Step>
void Guarded(Game& game, int location, Step&& step) {
  for (;;) {
    try {
      step();
      return;
    } catch (const Failure& failure) {
      if (FailureHandler(game, failure.code(), failure.LocationIn(location), failure.what()) ==
          door::Resume::AfterStep)
        return;
    } catch (const data::FileError& error) {
      if (FailureHandler(game, FailureCodeOf(error.problem()), location, error.what()) ==
          door::Resume::AfterStep)
        return;
    }
  }
}

}  // namespace game
