// From the command line to a connected call.
//
// Decides where the caller is (the console, standard input and output,
// an inherited socket or a loopback port), which charset the caller's
// terminal takes, the time limits and the caller's name. Problems that make
// the call impossible end the program before it starts.
#pragma once

#include <stdexcept>
#include <string>

#include "door/command_line.h"
#include "door/live_link.h"

namespace door {

// The call cannot start; `status` is the program's exit status.
class SetupError : public std::runtime_error {
 public:
  enum class Cause { kDropFile, kOther };
  SetupError(const std::string& message, int status, Cause cause = Cause::kOther)
      : std::runtime_error(message), status_(status), cause_(cause) {}
  int status() const { return status_; }
  // True when the drop file was at fault (unreadable, or naming nobody).
  bool drop_file() const { return cause_ == Cause::kDropFile; }

 private:
  int status_;
  Cause cause_;
};

struct OpenedCall {
  CallSettings settings;
  Connection connection;
  std::string warning;  // one line for the log, or empty
  // The drop file was read: the settings hold its node, the caller's names
  // and the start of the description, so even a refused call can be logged
  // on its node with a start line.
  bool drop_file_read = false;
};

// Reads the drop file (when there is one), reaches the caller and decides
// the charsets, limits and names, filling `call` as it goes. Throws
// SetupError, leaving in `call` what was found before.
void OpenCall(const Options& options, OpenedCall& call);

// The caller's name as the game shows and stores it, split at its first
// blank into the settings' names. Returns why it cannot be played (one line
// for the caller), or an empty text when it can; an empty name sets nothing.
std::string CallerNames(const std::string& raw, CallSettings& settings);

// The inactivity limit of `minutes` and how long before it the caller is
// warned: a minute, or half the limit when that is shorter.
void SetIdleLimit(CallSettings& settings, std::chrono::milliseconds limit);

}  // namespace door
