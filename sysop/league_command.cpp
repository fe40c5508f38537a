// league: the family of league commands, each run on its side's folder.
#include <string>

#include "league/league_folder.h"
#include "league/packet.h"
#include "sysop/commands.h"
#include "sysop/game_folder.h"
#include "sysop/league.h"

namespace sysop {
namespace {

using Run = int (*)(const Args&, Context&);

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
  try {
    return run(rest, context);
  } catch (const league::LeagueFolderError& error) {
    throw ToolError(error.what());
  } catch (const league::PacketError& error) {
    throw ToolError(error.what());
  }
}

}  // namespace sysop
