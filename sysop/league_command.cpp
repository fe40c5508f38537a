// league: the family of league commands, each run on its side's folder.
#include <string>

#include "data/file_error.h"
#include "league/bso.h"
#include "league/league_folder.h"
#include "league/packet.h"
#include "sysop/commands.h"
#include "sysop/data_access.h"
#include "sysop/game_folder.h"
#include "sysop/league.h"
#include "sysop/sysop_log.h"

namespace sysop {
namespace {

using Run = int (*)(const Args&, Context&);

// A null pointer means the subcommand does not exist on that side; League turns it into an error
// that names the right folder.
struct Subcommand {
  const char* name;
  Run host;    // in a league folder
  Run member;  // in a game folder
};

constexpr Subcommand kSubcommands[] = {
    {"create", LeagueCreate, LeagueCreate},
    {"add-board", LeagueAddBoard, nullptr},
    {"remove-board", LeagueRemoveBoard, nullptr},
    {"day", LeagueDayCommand, nullptr},
    {"join", nullptr, LeagueJoin},
    {"leave", nullptr, LeagueLeave},
    {"send", HostSend, MemberSend},
    {"receive", HostReceive, MemberReceive},
    {"status", HostStatus, MemberStatus},
    {"standings", HostStandings, MemberStandings},
};

}  // namespace

int League(const Args& args, Context& context) {
  if (args.empty())
    throw UsageError("league needs a subcommand: create, add-board, remove-board, day, join, "
                     "leave, send, receive, status or standings");
  const Subcommand* found = nullptr;
  for (const Subcommand& sub : kSubcommands)
    if (args[0] == sub.name) found = &sub;
  if (!found) throw UsageError("unknown league subcommand \"" + args[0] + "\"");
  const Args rest(args.begin() + 1, args.end());
  const bool host = found->host == LeagueCreate || league::IsLeagueFolder();
  const Run run = host ? found->host : found->member;
  if (!run)
    throw ToolError(host ? std::string("league ") + found->name +
                               " is a member's command; run it in the board's game folder"
                         : std::string("league ") + found->name +
                               " is the host's command; run it in the league folder (no "
                               "host.dat here)");
  // A member's command finds the folder as the last change left it,
  // twy.ini and league.dat included: whatever was cut short is finished
  // first (the league folder's lock does the same for the host).
  if (!host && !SettleGameFolder(*context.files))
    context.err << "tradewyn-sysop league: twy.commit: a change left unfinished is waiting; "
                   "run the tool as the owner of the game folder, which finishes it\n";
  std::string failed;
  try {
    return run(rest, context);
  } catch (const league::LeagueFolderError& error) {
    failed = error.what();
  } catch (const league::PacketError& error) {
    failed = error.what();
  } catch (const league::BsoError& error) {
    failed = error.what();
  } catch (const data::FileError& error) {
    failed = error.what();
  } catch (const ToolError& error) {
    failed = error.what();
  }
  // Said once on standard error (by the tool), and for a command that
  // writes, in the log.
  if (found->name != std::string("status") && found->name != std::string("standings") &&
      run != LeagueCreate)
    LogEvent("league " + args[0] + ": failed: " + failed, context.err);
  throw ToolError(failed);
}

}  // namespace sysop
