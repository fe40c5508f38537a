// The door link: everything that passes between the game and the caller.
//
// The game and the door link share one block of state (DoorState) and the
// game calls the nine operations below. The game never sees the connection,
// the drop file or the terminal; it prints code page 437 text in numbered PC
// colours and reads lines. Two revisions of this library exist (5 and 6);
// both expose exactly this header.
#pragma once

#include <functional>
#include <memory>
#include <string>

// What the library exports: everything else in it is hidden.
#pragma GCC visibility push(default)

namespace door {

// How the game's failure handler settles a failure raised inside a door step.
enum class Resume {
  AfterStep,  // skip: the step is abandoned, the operation returns
  RetryStep,  // run the step again
};

// Installed by the game before DoorOpen. Receives the failure code (53, 57,
// 63, 64, 70 or another) and the location number of the failing door step.
// A fatal failure does not return: the handler throws ProgramEnd.
using FailureHook = std::function<Resume(int code, int location)>;

// The code of a failed connection to the caller, which the link announces in
// ExpectedError before every step that talks to the caller.
inline constexpr int kCommPortError = 57;

// Thrown to end the run; main() catches it and exits with `status`.
struct ProgramEnd {
  int status = 0;
};

// PC text colours.
enum Colour : int {
  kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3,
  kRed = 4, kMagenta = 5, kBrown = 6, kWhite = 7,
};

struct DoorState {
  std::string OutLine;    // what the next print or input sends
  std::string InputText;  // the line the caller typed last, no line end

  std::string CallerFirstName;
  std::string CallerLastName;  // may be empty

  // The game's identity, set before DoorOpen.
  std::string ProgramName;
  std::string FilePrefix;
  std::string ProgramVersion;
  int DoorOptionFlag = 0;

  // Colour state. BackColour and BrightFlag last until the end of the line
  // they were set on; TextColour lasts until it is set again.
  int TextColour = kWhite;
  int BackColour = kBlack;
  int BrightFlag = 0;

  int LinkReady = 0;      // 1 from DoorOpen to DoorClose: the link takes the lines
  int ExpectedError = 0;  // code announced before a door step; 1 after a skip
  int RetryCount = 0;     // retries spent; -1 after a fatal failure
  int PauseSetting = 0;   // never read by the game

  // The caller's name: first name, a blank, last name; the first name alone
  // when the last name is empty.
  std::string CallerFullName() const {
    return CallerLastName.empty() ? CallerFirstName : CallerFirstName + " " + CallerLastName;
  }

  // Colour settings.
  void SetColour(int n) {
    TextColour = n;
    if (n == kCyan) BrightFlag = 1;
  }
  void SetTitleColours() {
    TextColour = kBlue;
    BackColour = kWhite;
    BrightFlag = 0;
  }
  void SetInverseColours() {
    TextColour = kBlack;
    BackColour = kWhite;
  }
};

// The nine operations. Operations that talk to the caller may fail with
// code 57 (the connection failed or the caller is gone); the link announces
// 57 in ExpectedError first, passes the failure to the FailureHook and clears
// ExpectedError when its step is over. DoorOpen may also end the run itself
// (help, version, a bad command line or drop file) by throwing ProgramEnd.
class DoorLink {
 public:
  DoorLink() = default;
  DoorLink(const DoorLink&) = delete;
  DoorLink& operator=(const DoorLink&) = delete;
  virtual ~DoorLink() = default;

  DoorState state;

  void SetFailureHook(FailureHook hook) { failure_hook_ = std::move(hook); }

  // Reads the command line given at creation, reaches the caller, fills
  // the caller's names and sets LinkReady.
  virtual void DoorOpen() = 0;
  // Sends OutLine in the colour state and ends the line; empties OutLine.
  virtual void DoorPrintLine() = 0;
  // Sends OutLine in the colour state, line left open; empties OutLine.
  virtual void DoorPrint() = 0;
  // Clears the caller's screen (and the local console's).
  virtual void DoorClearScreen() = 0;
  // Shows OutLine as the prompt and reads one line into InputText.
  virtual void DoorInput() = 0;
  // Marks OutLine so that the print or input that follows shows its
  // bracketed key labels highlighted.
  virtual void DoorHighlightKeys() = 0;
  // Waits `units` seconds (always 3 from the game) before a retry.
  virtual void DoorWait(int units) = 0;
  // First exit step: flushes output, releases what the link holds.
  virtual void DoorClose() = 0;
  // Hands the caller back to the board. The game ends right after.
  virtual void DoorReturn() = 0;

  // Told of a fatal failure just before the failure lines go out, so the
  // link can log it; `detail` says what went wrong in words. Code 57 with
  // the caller gone (hung up, idle, out of time) is the call's ordinary
  // end: the link logs its cause, and the failure lines that follow reach
  // neither the caller nor the console. The lines of any other failure go
  // to standard error as well as to the caller.
  virtual void NoteFailure(int code, int location, const std::string& detail) {
    (void)code, (void)location, (void)detail;
  }

  // Appends an event of the game's own to the sysop's log (never anything
  // the caller typed).
  virtual void Log(const std::string& event) { (void)event; }

  // Tells the link how the call ended when the game ended it for a reason
  // of its own (the market busy); the log's end line says `how`.
  virtual void NoteCallEnd(const std::string& how) { (void)how; }

  void LeaveDoor() {
    DoorClose();
    DoorReturn();
  }

 protected:
  // Reports a failure of one of the link's own steps to the game.
  Resume RaiseFailure(int code, int location) {
    if (!failure_hook_) throw ProgramEnd{1};
    return failure_hook_(code, location);
  }

 private:
  FailureHook failure_hook_;
};

// Made by the real door link libraries: the link for this program's run,
// serving the caller that the command line names.
std::unique_ptr<DoorLink> CreateDoorLink(int argc, char** argv);

}  // namespace door

#pragma GCC visibility pop
