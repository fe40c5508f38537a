// The command line of tradewyn-sysop: the game folder, the command, help.
#include "sysop/tool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "data/file_error.h"
#include "league/league_folder.h"
#include "sysop/commands.h"
#include "sysop/game_folder.h"
#include "sysop/echoed.h"

namespace sysop {
namespace {

// Turns the words of a command line into one command and runs it in the game folder. Parse splits
// the words into folder, command, arguments and a wish for help, looking the command up in the
// table kCommands; RunTool then answers help, or enters the folder and calls the command's
// function. Commands report trouble by throwing, and RunTool alone turns that into a line on
// context.err and a status: 2 for a bad command line, 1 for a ToolError or a data::FileError,
// otherwise what the command returned.
struct Command {
  const char* name;
  const char* usage;  // after "tradewyn-sysop [-w DIR] "
  const char* help;   // what it does, a few lines
  int (*run)(const Args&, Context&);
};

// The order here is the order in the help and in the line that asks for a command. A row is enough
// to make a command known, but RunTool also compares the run pointer with NewGame, League and Web
// to treat these apart, so a new command that makes its folder or works in a league folder needs a
// place there too. A help text ends without a line break, since ShowCommandHelp adds it.
constexpr Command kCommands[] = {
    {"new", "new [--from DIR]",
     "Makes a game folder (-w DIR, made when missing, or the working directory)\n"
     "from the default world, or from the world in DIR. Refuses when the folder\n"
     "already holds a game.",
     NewGame},
    {"check", "check",
     "Reads every data file and twy.ini as the game reads them and names each\n"
     "problem with its file, line and field and what was expected. The status\n"
     "is 0 only when the game would load the files.",
     Check},
    {"players", "players [--csv]",
     "Lists the players in rank order: rank, name, cash, net worth, last call;\n"
     "with --csv as comma-separated values with a heading line.",
     Players},
    {"delete", "delete \"FIRST LAST\"",
     "Removes the player of that name (exactly as the game stores it). The\n"
     "shares the player held go back to the market.",
     Delete},
    {"purge", "purge --days N",
     "Removes every player whose last call was N days ago or more (N from 1).\n"
     "The shares they held go back to the market.",
     Purge},
    {"starting-cash", "starting-cash AMOUNT",
     "Sets the cash a new player receives, e.g. 5000 or 2500.50 (more than 0,\n"
     "at most 1000000000). Players already in the game keep what they have.",
     StartingCash},
    {"market-day", "market-day",
     "Runs today's market day now when it has not run yet, as the first call\n"
     "of the day would but seeded from the system's random source; does\n"
     "nothing when it has. For a nightly job.",
     MarketDay},
    {"bulletin", "bulletin [--ansi | --ascii]",
     "Writes the top investors and the day's news to standard output as a\n"
     "bulletin for the board: CP437 with colours (--ansi, the default) or plain\n"
     "ASCII (--ascii).",
     Bulletin},
    {"league", "league SUBCOMMAND ...",
     "A market shared by several boards. The host, in its league folder:\n"
     "  league create NAME [--from DIR]   make the league folder and the host's keys\n"
     "  league add-board N NAME ADDRESS KEY   a member: number, name, FTN address, key\n"
     "  league remove-board N             board N out of the league: no more packets,\n"
     "                                    out of the ranking; what it may still trade\n"
     "                                    on is held back until a fold frees it\n"
     "  league day                        the league day: reports in, the market day,\n"
     "                                    a market packet for every board in sent/\n"
     "A member, in its game folder:\n"
     "  league join NAME N HOST HOST-KEY [--inbound DIR] [--outbound DIR] [--spool DIR]\n"
     "                                    join as board N; makes the board's key\n"
     "  league leave                      a lone board again, with its own market days\n"
     "Both:\n"
     "  league send [DIR]                 host: the last day's packets; member: a\n"
     "                                    report; without DIR into the spool, named\n"
     "                                    in the mailer's BSO flow files\n"
     "  league receive [DIR]              take in packets (without DIR: the mailer's\n"
     "                                    inbound); bad ones go to bad/ (host) or\n"
     "                                    league/bad/ (member) with the reason\n"
     "  league status                     sent, received, applied, late, set aside;\n"
     "                                    each board's last packet out and in, and\n"
     "                                    what waits in the outbound\n"
     "  league standings [--ansi | --ascii]   the league's top investors as a bulletin",
     League},
    {"web", "web OUTDIR [--css FILE]",
     "Writes the market as a small static web site into the folder OUTDIR: the\n"
     "stocks with their graphs and top holders, the index, the news and the top\n"
     "investors; in a league folder the league's, with its boards. OUTDIR is\n"
     "replaced whole in one rename, so a web server never serves half of it; it\n"
     "must be new, empty or a site that web made. --css FILE: the site's style\n"
     "sheet in place of the built-in one (tradewyn.css in the site).",
     Web},
};

// Lists only the usage lines, taken from the table, so a new row appears here by itself.
void ShowToolHelp(std::ostream& out) {
  out << "Usage: tradewyn-sysop [-w DIR] COMMAND [OPTIONS]\n"
         "Looks after a Tradewyn game folder: DIR, or the working directory.\n"
         "Run it as the user the board runs doors as, the owner of the folder.\n\n"
         "Commands:\n";
  for (const Command& command : kCommands) out << "  " << command.usage << "\n";
  out << "\n'tradewyn-sysop COMMAND --help' says more of each.\n";
}

void ShowCommandHelp(const Command& command, std::ostream& out) {
  out << "Usage: tradewyn-sysop [-w DIR] " << command.usage << "\n" << command.help << "\n";
}

// Matches the whole name, capitals included. The pointer leads into the constant table, so it
// stays good for the whole run; null means there is no such command.
const Command* FindCommand(const std::string& name) {
  for (const Command& command : kCommands)
    if (name == command.name) return &command;
  return nullptr;
}

// What Parse found. A null command is no error in itself: with help set it asks for the general
// help, and RunTool complains only when help is not set either.
struct Parsed {
  // Empty when no -w was given, since Parse refuses an empty name after -w.
  std::string folder;
  const Command* command = nullptr;
  // The words after the command in their order, without -w, its folder and the help options.
  Args args;
  bool help = false;
};

// The commands' names, for a line that asks for one.
std::string CommandNames() {
  std::string names;
  const std::size_t count = std::size(kCommands);
  // For three commands a, b and c this gives "a, b or c"; the test for the first comes before the
  // test for the last, so a single name would stand alone.
  for (std::size_t i = 0; i < count; ++i)
    names += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(kCommands[i].name);
  return names;
}

// One pass from left to right: -w /g delete "Jane Doe" gives folder /g, command delete and one
// argument. -w, -h and --help are taken wherever they stand, also after the command, so a command
// never sees them among its arguments.
Parsed Parse(const std::vector<std::string>& words) {
  Parsed parsed;
  bool folder_given = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-w") {
      // Must come before the test for a second -w, whose message already reads the word after this
      // one.
      if (i + 1 == words.size()) throw UsageError("-w needs the game folder after it");
      if (folder_given)
        throw UsageError("-w is given twice (\"" + parsed.folder + "\" and \"" + words[i + 1] +
                         "\"); give one game folder");
      folder_given = true;
      parsed.folder = words[++i];
      if (parsed.folder.empty()) throw UsageError("-w needs a folder name, not an empty one");
    } else if (word == "-h" || word == "--help") {
      // Only noted, and the pass goes on, so an unknown command beside --help is still refused.
      parsed.help = true;
    } else if (!parsed.command && word.size() > 1 && word[0] == '-') {
      // Holds only until the command is found; later words with a dash, such as --csv, are the
      // command's own to judge. A lone - is not taken as an option but looked up as a command.
      throw UsageError("unknown option \"" + word + "\" before the command");
    } else if (!parsed.command) {
      parsed.command = FindCommand(word);
      if (!parsed.command) throw UsageError("unknown command \"" + word + "\"");
    } else {
      parsed.args.push_back(word);
    }
  }
  return parsed;
}

// A bad command line: what is wrong, and where help is; never the whole
// usage, which would bury the one line that matters.
int BadCommandLine(Context& context, const std::string& what, const Command* command) {
  // Without a known command the line points to the general help; with one, to that command's, as
  // in tradewyn-sysop purge --help.
  const std::string name = command ? std::string(" ") + command->name : "";
  context.err << "tradewyn-sysop" << name << ": " << Echoed(what) << "; see 'tradewyn-sysop"
              << name << " --help'\n";
  return 2;
}

}  // namespace

int RunTool(const std::vector<std::string>& args, Context& context) {
  Parsed parsed;
  // Has a try of its own because no command is known yet if Parse throws, so the message cannot
  // name one.
  try {
    parsed = Parse(args);
  } catch (const UsageError& error) {
    return BadCommandLine(context, error.what(), nullptr);
  }
  if (!parsed.command) {
    if (!parsed.help)
      return BadCommandLine(context, "a command is needed: " + CommandNames(), nullptr);
    ShowToolHelp(context.out);
    return 0;
  }
  // Answered before any folder is entered, so help works where there is no game.
  if (parsed.help) {
    ShowCommandHelp(*parsed.command, context.out);
    return 0;
  }
  try {
    // `new` makes its folder itself.
    const bool makes_folder =
        parsed.command->run == NewGame ||
        (parsed.command->run == League && !parsed.args.empty() && parsed.args[0] == "create");
    // The folder travels as arguments: new gets it at the very front, league create just behind
    // the word create. So -w /g new --from /w reaches NewGame as --into /g --from /w, and without
    // -w the word after --into is empty.
    if (makes_folder)
      parsed.args.insert(parsed.args.begin() + (parsed.command->run == League ? 1 : 0),
                         {"--into", parsed.folder});
    // Noted before InFolder, so it is the folder the tool was started in, not the game's. With the
    // error_code a failure does not throw; it leaves the path empty.
    std::error_code no_start;
    context.start_dir = std::filesystem::current_path(no_start).string();
    // A command that makes its folder gets an empty name here, since the folder may not exist yet;
    // NewGame enters it itself after PrepareFolder. The object lives until the try block ends, so
    // it covers the whole run of the command.
    InFolder in_folder(makes_folder ? std::string() : parsed.folder);
    // A league folder holds a market beside the league's own files; a
    // command of the game's there would read it as a board's and finish
    // the league's unfinished change by the game's rule. It is left to
    // the league's commands (and web, which reads it as a league's),
    // untouched.
    if (!makes_folder && parsed.command->run != League && parsed.command->run != Web &&
        league::IsLeagueFolder(*context.files))
      throw ToolError("this is a league folder; see tradewyn-sysop league status");
    return parsed.command->run(parsed.args, context);
  } catch (const UsageError& error) {
    // The same exception type as in Parse, but now the command is known, so its own help is named.
    return BadCommandLine(context, error.what(), parsed.command);
  } catch (const ToolError& error) {
    context.err << "tradewyn-sysop " << parsed.command->name << ": " << Echoed(error.what())
                << "\n";
  } catch (const data::FileError& error) {
    // Trouble with the data files is worded like a ToolError, and both go on to the status 1
    // below.
    context.err << "tradewyn-sysop " << parsed.command->name << ": " << Echoed(error.what())
                << "\n";
  }
  return 1;
}

}  // namespace sysop
