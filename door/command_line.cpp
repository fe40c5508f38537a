// Parsing the door's command line.
#include "door/command_line.h"

#include <charconv>
#include <limits>

namespace door {
namespace {

// Turns the argument list into a CommandLine: a mode with its options, or help, version or an
// error. Run walks the arguments once, and TakeArgument moves the shared index i_ past a value it
// consumes. The walk ends after the argument that sets result_.action to something other than
// kRun. The checks after the walk combine options with the mode and with each other, so they hold
// whichever option came first. UsageText and VersionText build their texts without the parser.
bool ParseInt(const std::string& text, int low, int high, int& value) {
  const char* end = text.data() + text.size();
  // from_chars accepts no leading blank or plus sign, and ptr == end refuses trailing characters,
  // so "5x" and "" fail. The number is stored before its range is checked: "70000" for -P leaves
  // 70000 in the port although the result is false, so a false result must become an error.
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value >= low && value <= high;
}

// Keeps a reference to the arguments, so the vector must outlive the parser. One parser serves one
// Run: only i_ is reset there, not result_.
class Parser {
 public:
  Parser(const std::vector<std::string>& args, int revision) : args_(args), revision_(revision) {}

  CommandLine Run() {
    // The action is tested before each argument: "--help -x" gives help, while "-x --help" is an
    // error.
    for (i_ = 0; i_ < args_.size() && result_.action == CommandLine::Action::kRun; ++i_)
      TakeArgument(args_[i_]);
    // Help and version need no mode, so they must return before the checks below.
    if (result_.action != CommandLine::Action::kRun) return result_;
    Options& o = result_.options;
    if (o.mode == Mode::kNone)
      return Fail("say how to reach the caller: -l for local play or -d PATH for a drop file");
    // A descriptor of -1 and a port of 0 mean "not given". No accepted value can equal them, since
    // -H starts at 0 and -P at 1.
    if (o.mode == Mode::kLocal && (o.socket_fd >= 0 || o.port != 0))
      return Fail("-H and -P serve a caller from a drop file; they do not go with -l");
    if (o.socket_fd >= 0 && o.port != 0) return Fail("-H and -P exclude each other");
    // Revision 5 sends UTF-8 to the local console only, never to a caller.
    if (o.mode == Mode::kDropFile && o.charset == CharsetChoice::kUtf8 && NeedsRevision6("--utf8"))
      return result_;
    if (o.mode == Mode::kLocal && o.real_name)
      return Fail("--real-name chooses a name from the drop file; it does not go with -l");
    return result_;
  }

 private:
  // Returns a copy of the result so that Run can return it directly; the other callers ignore it
  // and rely on kError ending the walk.
  CommandLine Fail(const std::string& message) {
    result_.action = CommandLine::Action::kError;
    result_.error = message;
    return result_;
  }

  // True means refused with the error already set, so the caller only has to return.
  bool NeedsRevision6(const std::string& option) {
    if (revision_ >= 6) return false;
    Fail(option + " needs revision 6 of the door link (tradewyn6); this is revision " +
         std::to_string(revision_));
    return true;
  }

  // The value after option `name`, or nullptr (and the error) when missing.
  const std::string* Value(const std::string& name, const char* what) {
    if (i_ + 1 >= args_.size()) {
      Fail(name + " needs " + what);
      return nullptr;
    }
    // The next argument is the value whatever it looks like: "-t -1" reaches the range check
    // instead of being read as an option. Advancing i_ keeps Run from reading the value again.
    return &args_[++i_];
  }

  void SetMode(Mode mode, const std::string& option) {
    Options& o = result_.options;
    // A repeated mode is refused even when it is the same one, so "-l -l" is an error.
    if (o.mode != Mode::kNone) {
      Fail(option + ": give one of -l and -d, once");
      return;
    }
    o.mode = mode;
  }

  void SetCharset(CharsetChoice choice) {
    Options& o = result_.options;
    // Repeating the same choice is accepted; only a change is an error.
    if (o.charset != CharsetChoice::kDefault && o.charset != choice) {
      Fail("--utf8 and --cp437 exclude each other");
      return;
    }
    o.charset = choice;
  }

  void TakeArgument(const std::string& arg) {
    Options& o = result_.options;
    if (arg == "-h" || arg == "--help") {
      result_.action = CommandLine::Action::kHelp;
    } else if (arg == "--version") {
      result_.action = CommandLine::Action::kVersion;
    } else if (arg == "-l") {
      SetMode(Mode::kLocal, arg);
      // The name is optional, so an argument with a leading dash is left for the next round: "-l
      // -t 3" keeps the name empty and sets the minutes.
      if (i_ + 1 < args_.size() && !args_[i_ + 1].starts_with("-")) o.local_name = args_[++i_];
    } else if (arg == "-d") {
      SetMode(Mode::kDropFile, arg);
      if (const std::string* v = Value(arg, "the path of the drop file")) o.drop_path = *v;
    } else if (arg == "-H") {
      // Checked before the value is fetched, so revision 5 answers a bare -H with the revision
      // message, not with a missing number.
      if (NeedsRevision6(arg)) return;
      const std::string* v = Value(arg, "the socket's descriptor number");
      // Any number a descriptor or a Windows socket handle (often past
      // 65535 on a busy board) may be; IsOpenSocket says whether it is one.
      if (v && !ParseInt(*v, 0, std::numeric_limits<int>::max(), o.socket_fd))
        Fail("-H needs a descriptor number, not '" + *v + "'");
    } else if (arg == "-P") {
      if (NeedsRevision6(arg)) return;
      const std::string* v = Value(arg, "a port number");
      // A null v means Value has already set its own message, which must not be replaced.
      if (v && !ParseInt(*v, 1, 65535, o.port))
        Fail("-P needs a port number from 1 to 65535, not '" + *v + "'");
    } else if (arg == "-t") {
      const std::string* v = Value(arg, "a number of minutes");
      if (v && !ParseInt(*v, 0, 1440, o.idle_minutes))
        Fail("-t needs minutes from 0 (no limit) to 1440, not '" + *v + "'");
    } else if (arg == "--utf8") {
      SetCharset(CharsetChoice::kUtf8);
    } else if (arg == "--cp437") {
      SetCharset(CharsetChoice::kCp437);
    } else if (arg == "--ascii") {
      o.ascii = true;
    } else if (arg == "--real-name") {
      o.real_name = true;
    } else if (arg.starts_with("-")) {
      // Must stay below the known options, or it would refuse them too.
      Fail("unknown option '" + arg + "'");
    } else if (o.mode == Mode::kLocal && !o.local_name.empty()) {
      // "-l Jane Doe" without quotes stores Jane as the name and then arrives here with Doe.
      Fail("unexpected '" + arg + "': put a name with a blank in quotes, -l \"First Last\"");
    } else {
      Fail("unexpected argument '" + arg + "'");
    }
  }

  const std::vector<std::string>& args_;
  int revision_;
  std::size_t i_ = 0;
  CommandLine result_;
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, int revision) {
  return Parser(args, revision).Run();
}

std::string UsageText(const std::string& program, int revision) {
  const bool six = revision >= 6;
  std::string text;
  text += "Usage: " + program + " -d PATH [options]   serve the caller of drop file PATH\n";
  text += "       " + program + " -l [NAME] [options]  play locally; NAME is \"First Last\"\n";
  text += six ? "Drop files: DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, CHAIN.TXT\n"
              : "Drop files: DOOR.SYS, DORINFOn.DEF, CHAIN.TXT\n";
  text += "Options:\n";
  // Follows the parser: below revision 6 it refuses -H and -P, and takes --utf8 for local play
  // only.
  if (six) {
    text += "  -H FD         the caller's telnet socket, inherited from the board\n";
    text += "  -P PORT       connect to the board at 127.0.0.1:PORT\n";
    text += "  --utf8        send UTF-8 (default: CP437; UTF-8 on a UTF-8 console)\n";
  } else {
    text += "  --utf8        UTF-8 at the local console (default when its locale is UTF-8)\n";
  }
  text += "  --cp437       send code page 437\n";
  text += "  --ascii       plain ASCII: no colour codes, box characters as - | +\n";
  text += "  --real-name   use the drop file's real name, not the alias\n";
  text += "  -t MINUTES    end the call after MINUTES without a key (default 5, 0: never)\n";
  text += "  -h, --help    show this help\n";
  text += "  --version     show the version\n";
  return text;
}

std::string VersionText(const std::string& program_name, const std::string& version,
                        const std::string& program, int revision) {
  return program_name + " " + version + " (" + program + ", door link revision " +
         std::to_string(revision) + ")\n";
}

}  // namespace door
