// twy.ini's [league] section: any bytes give a league's settings that keep
// every bound (a name the league can carry, a board number, an address the
// outbound can name), or none, and one-line log events.
#include "league/ftn_address.h"
#include "league/league_settings.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::ScratchPath("twy.ini");
  fuzz::WriteFile(path, fuzz::AsText(data, size));
  const auto settings =
      league::LoadLeagueSettings(path, [](const std::string& event) { fuzz::RequireOneLine(event); });
  if (!settings) return 0;
  fuzz::Require(league::LeagueNameRefusal(settings->name).empty(),
                "a league name the league's rule refuses: " + settings->name);
  fuzz::Require(settings->board >= 1 && settings->board <= league::kMaxBoards,
                "a board number out of range");
  fuzz::Require(league::IsFtnAddress(settings->hostAddress),
                "a host address the outbound cannot name: " + settings->hostAddress);
  fuzz::Require(settings->zone >= 0 && settings->zone <= league::kMaxFtnZone, "a zone out of range");
  return 0;
}
