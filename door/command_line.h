// The door's command line: local play or a drop file, and the options.
//
//   -d PATH          serve the caller that drop file PATH describes
//   -l [NAME]        local play; NAME is "First Last", asked for when missing
//   -H FD, -P PORT   the caller's socket or a loopback port (revision 6)
//   --utf8 | --cp437 | --ascii, --real-name, -t MINUTES, -h/--help, --version
#pragma once

#include <string>
#include <vector>

namespace door {

enum class Mode { kNone, kLocal, kDropFile };
enum class CharsetChoice { kDefault, kCp437, kUtf8 };

struct Options {
  Mode mode = Mode::kNone;
  std::string local_name;  // -l NAME; empty: ask
  std::string drop_path;   // -d PATH
  int socket_fd = -1;      // -H FD
  int port = 0;            // -P PORT
  CharsetChoice charset = CharsetChoice::kDefault;
  bool ascii = false;
  bool real_name = false;
  int idle_minutes = 5;  // -t; 0: no limit
};

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  Options options;
  std::string error;  // one line naming the problem, for kError
};

// Reads `args` (without the program name) as revision `revision` knows
// them; options of a later revision are refused with a clear message.
CommandLine ParseCommandLine(const std::vector<std::string>& args, int revision);

// The --help text for program `program` (e.g. "tradewyn6").
std::string UsageText(const std::string& program, int revision);

// The --version line.
std::string VersionText(const std::string& program_name, const std::string& version,
                        const std::string& program, int revision);

}  // namespace door
