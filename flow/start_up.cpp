// Start-up: the spine of a call, in the order the caller meets it.
#include "flow/start_up.h"

#include "data/data_files.h"
#include "flow/logon.h"
#include "game/failure.h"
#include "game/game.h"
#include "flow/main_menu.h"
#include "league/league_folder.h"
#include "league/league_settings.h"
#include "league/member.h"
#include "flow/settings.h"
#include "flow/title_screen.h"
#include "game/shared_tables.h"
#include "market/dividends.h"
#include "reports/top_investors.h"

namespace flow {
namespace {

void HandIdentity(door::DoorState& state) {
  state.ProgramName = "Tradewyn";
  state.FilePrefix = "twy.";
  state.ProgramVersion = "1.14";
  state.DoorOptionFlag = 1;
}

void InstallFailureHandler(game::Game& game) {
  game.door.SetFailureHook(
      [&game](int code, int location) { return game::FailureHandler(game, code, location); });
}

// A data file that is a pipe, a device or far too large is refused before
// the caller sees anything, instead of being read until memory runs out.
void CheckDataFiles(game::Game& game) {
  game::Guarded(game, game::kLocCheckDataFiles, [&game] {
    for (const char* file : {data::kStockFile, data::kDayFile, data::kPlayerFile, data::kNewsFile})
      data::CheckDataFile(file, *game.fileSystem);
  });
}

// A league's folder holds the league's market, played on no board: the
// host's own board has a game folder of its own. Nothing here is read or
// finished (the league's own commands finish what a run of theirs left).
[[noreturn]] void RefuseLeagueFolder(game::Game& game) {
  const std::string line = "this is a league folder; see tradewyn-sysop league status";
  game.Colour(door::kWhite);
  game.PrintLine(line);
  game.door.Log(line);
  game.door.NoteCallEnd("call end: no game here, the door runs in a league folder");
  game.door.LeaveDoor();
  throw door::ProgramEnd{1};
}

void Call(game::Game& game, bool& member_files_read) {
  HandIdentity(game.state());
  InstallFailureHandler(game);
  game.door.DoorOpen();
  // A member's changes may name the league's files beside the tables. Read
  // once the door opened the call: --help and --version need no settings.
  game.changeFilesAlso = league::MemberFolderFiles(kSettingsFile, *game.fileSystem);
  member_files_read = true;
  if (league::IsLeagueFolder(*game.fileSystem)) {
    game.tablesInFiles = false;  // none of this call's: nothing is settled at its end
    RefuseLeagueFolder(game);
  }
  CheckDataFiles(game);
  const auto log = [&game](const std::string& event) { game.door.Log(event); };
  const Settings settings = LoadSettings(kSettingsFile, log);
  const bool league_member = league::IsMemberFolder(kSettingsFile, log);
  game.ClearScreen();
  ShowTitleScreen(game, settings);
  game.state().PauseSetting = 52;
  game::Pause(game);
  game.ClearScreen();
  game.Colour(door::kRed);
  game.PrintLine("Initializing...Please wait...");
  if (league_member) {
    LoadAndLogonAsMember(game);
  } else {
    LoadAndLogon(game);
  }
  game.logonComplete = true;
  if (league_member) NoteMarketNotArrived(game);
  market::AnnounceDividends(game);
  reports::ShowTopInvestors(game);
  MainMenu(game, league_member);
}

}  // namespace

int RunCall(game::Game& game) {
  // A change costs one sync; the call's end makes them all durable.
  game.changeDurability = data::Durability::kRecorded;
  int status = 0;
  bool member_files_read = false;
  try {
    Call(game, member_files_read);
  } catch (const door::ProgramEnd& end) {
    status = end.status;
  }
  // A run that ended before the call opened still settles what an earlier
  // call left recorded, with the files a member's record may name.
  if (!member_files_read) {
    if (!game::ChangesRecorded(game)) return status;
    game.changeFilesAlso = league::MemberFolderFiles(kSettingsFile, *game.fileSystem);
  }
  game::SettleChanges(game);
  return status;
}

}  // namespace flow
