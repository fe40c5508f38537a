// Start-up: the spine of a call, in the order the caller meets it.
#include "flow/start_up.h"

#include "data/logon.h"
#include "flow/failure.h"
#include "flow/game.h"
#include "flow/main_menu.h"
#include "flow/settings.h"
#include "flow/title_screen.h"
#include "market/dividends.h"
#include "reports/top_investors.h"

namespace flow {
namespace {

void HandIdentity(door::DoorState& st) {
  st.ProgramName = "Tradewyn";
  st.FilePrefix = "twy.";
  st.ProgramVersion = "1.14";
  st.DoorOptionFlag = 1;
}

void InstallFailureHandler(Game& game) {
  game.door.SetFailureHook(
      [&game](int code, int location) { return FailureHandler(game, code, location); });
}

void Call(Game& game) {
  HandIdentity(game.state());
  InstallFailureHandler(game);
  game.door.DoorOpen();
  game.settings =
      LoadSettings(kSettingsFile, [&game](const std::string& event) { game.door.Log(event); });
  game.ClearScreen();
  ShowTitleScreen(game);
  game.state().PauseSetting = 52;
  Pause(game);
  game.ClearScreen();
  game.Colour(door::kRed);
  game.PrintLine("Initializing...Please wait...");
  data::LoadAndLogon(game);
  game.logonComplete = true;
  market::AnnounceDividends(game);
  reports::ShowTopInvestors(game);
  MainMenu(game);
}

}  // namespace

int RunCall(Game& game) {
  try {
    Call(game);
  } catch (const door::ProgramEnd& end) {
    return end.status;
  }
  return 0;
}

}  // namespace flow
