// The one failure handler: skip, wait and retry, or end the run.
//
// Door steps announce the code they are ready for in ExpectedError; the
// game's own steps announce nothing, so their failures are fatal.
#include "game/failure.h"

#include <cstdio>
#include <string>

#include "data/number_text.h"
#include "game/game.h"

namespace game {
namespace {

constexpr int kSkipLimitComm = 10;
constexpr int kRetryLimit = 50;
constexpr int kRetryWait = 3;

const char* DescriptionLine(int code) {
  switch (code) {
    case kFileNotFound: return "File not found";
    case kCommPortError: return "Comm Port I/O Error";
    case kBadRecordNumber: return "Bad record number";
    case kBadFileName: return "Bad file name specified";
    case kPermissionDenied: return "Permission denied";
    default: return nullptr;
  }
}

std::string NumberTextOf(int n) { return data::NumberText(static_cast<float>(n)); }

[[noreturn]] void EndRun(Game& game, int code, int location, const std::string& detail) {
  door::DoorState& state = game.state();
  game.door.NoteFailure(code, location, detail);
  if (const char* line = DescriptionLine(code)) {
    state.OutLine = line;
  } else if (!detail.empty()) {
    state.OutLine = detail;
  }
  PrintFailureLine(game);
  state.OutLine = "Please notify SysOp: Pgm failure in Main Module of " + state.ProgramName;
  PrintFailureLine(game);
  state.OutLine = "Error # " + NumberTextOf(code) + "in line " + NumberTextOf(location);
  PrintFailureLine(game);
  state.ExpectedError = code;
  state.RetryCount = -1;
  game.door.DoorClose();
  throw door::ProgramEnd{1};
}

}  // namespace

int FailureCodeOf(data::FileProblem problem) {
  switch (problem) {
    case data::FileProblem::kMissing: return kFileNotFound;
    case data::FileProblem::kNoPermission: return kPermissionDenied;
    case data::FileProblem::kEndsEarly: return kInputPastEnd;
    case data::FileProblem::kBadContent: return kBadFileContent;
    case data::FileProblem::kCannotWrite: return kCannotWriteFile;
  }
  return kBadFileContent;
}

void PrintFailureLine(Game& game) {
  door::DoorState& state = game.state();
  if (state.LinkReady == 1) {
    game.door.DoorPrintLine();
    return;
  }
  std::fprintf(stderr, "%s\n", state.OutLine.c_str());
  state.OutLine.clear();
}

door::Resume FailureHandler(Game& game, int code, int location, const std::string& detail) {
  // A failure while the handler itself runs (the connection died while
  // the failure lines were going out) is not handled again.
  if (game.inFailureHandler) return door::Resume::AfterStep;
  struct Reentry {
    bool& flag;
    explicit Reentry(bool& f) : flag(f) { flag = true; }
    ~Reentry() { flag = false; }
  } reentry(game.inFailureHandler);

  door::DoorState& state = game.state();
  if (code == kFileNotFound && state.ExpectedError == kFileNotFound) {
    game.door.DoorPrintLine();
    state.ExpectedError = 1;
    return door::Resume::AfterStep;
  }
  // A caller lost before logon is complete ends the run at once, so that
  // nothing (not even a market day) is written for a call nobody sees.
  if (code == kCommPortError && state.ExpectedError == kCommPortError && game.logonComplete &&
      state.RetryCount < kSkipLimitComm) {
    ++state.RetryCount;
    state.ExpectedError = 1;
    return door::Resume::AfterStep;
  }
  if ((code == kPermissionDenied || code == kBadRecordNumber) &&
      state.ExpectedError == kPermissionDenied && state.RetryCount < kRetryLimit) {
    ++state.RetryCount;
    game.door.DoorWait(kRetryWait);
    return door::Resume::RetryStep;
  }
  EndRun(game, code, location, detail);
}

}  // namespace game
