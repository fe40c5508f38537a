// The one failure handler: skip, wait and retry, or end the run.
//
// Door steps announce the code they are ready for in ExpectedError; the
// game's own steps announce nothing, so their failures are fatal.
#include "flow/failure.h"

#include <cstdio>
#include <string>

#include "data/number_text.h"
#include "data/record_changes.h"
#include "flow/game.h"

namespace flow {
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

// A caller who hangs up after logon keeps what the call did.
void KeepCallersChanges(Game& game, int code) {
  if (code != kCommPortError || !game.logonComplete) return;
  try {
    RecordChanges(game);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "tradewyn: could not record the call's changes: %s\n", failure.what());
  }
}

[[noreturn]] void EndRun(Game& game, int code, int location, const std::string& detail) {
  door::DoorState& st = game.state();
  game.door.NoteFailure(code, location, detail);
  if (const char* line = DescriptionLine(code)) {
    st.OutLine = line;
  } else if (!detail.empty()) {
    st.OutLine = detail;
  }
  PrintFailureLine(game);
  st.OutLine = "Please notify SysOp: Pgm failure in Main Module of " + st.ProgramName;
  PrintFailureLine(game);
  st.OutLine = "Error # " + NumberTextOf(code) + "in line " + NumberTextOf(location);
  PrintFailureLine(game);
  KeepCallersChanges(game, code);
  st.ExpectedError = code;
  st.RetryCount = -1;
  game.door.DoorClose();
  throw door::ProgramEnd{1};
}

}  // namespace

void PrintFailureLine(Game& game) {
  door::DoorState& st = game.state();
  if (st.LinkReady == 1) {
    game.door.DoorPrintLine();
    return;
  }
  std::fprintf(stderr, "%s\n", st.OutLine.c_str());
  st.OutLine.clear();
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

  door::DoorState& st = game.state();
  if (code == kFileNotFound && st.ExpectedError == kFileNotFound) {
    game.door.DoorPrintLine();
    st.ExpectedError = 1;
    return door::Resume::AfterStep;
  }
  // A caller lost before logon is complete ends the run at once, so that
  // nothing (not even a market day) is written for a call nobody sees.
  if (code == kCommPortError && st.ExpectedError == kCommPortError && game.logonComplete &&
      st.RetryCount < kSkipLimitComm) {
    ++st.RetryCount;
    st.ExpectedError = 1;
    return door::Resume::AfterStep;
  }
  if ((code == kPermissionDenied || code == kBadRecordNumber) &&
      st.ExpectedError == kPermissionDenied && st.RetryCount < kRetryLimit) {
    ++st.RetryCount;
    game.door.DoorWait(kRetryWait);
    return door::Resume::RetryStep;
  }
  EndRun(game, code, location, detail);
}

}  // namespace flow
