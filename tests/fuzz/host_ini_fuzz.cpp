// host.ini: any bytes give mail settings and bounds that keep their ranges,
// or none (and then the file is unusable or missing), and one-line log
// events: a typing error never sends a packet astray.
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "league/ftn_address.h"
#include "league/host_mail.h"
#include "league/packet.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // host.ini is read in the working directory: the scratch folder's.
  static const bool in_scratch =
      ::chdir(std::filesystem::path(fuzz::ScratchPath(league::kHostMailFile)).parent_path().c_str()) ==
      0;
  fuzz::Require(in_scratch, "cannot work in the scratch folder");
  fuzz::WriteFile(league::kHostMailFile, fuzz::AsText(data, size));
  bool usable = true;
  const auto mail =
      league::LoadHostMail([](const std::string& event) { fuzz::RequireOneLine(event); }, &usable);
  if (!usable) fuzz::Require(!mail, "settings from a file that cannot be used");
  if (!mail) return 0;
  fuzz::Require(mail->zone >= 0 && mail->zone <= league::kMaxFtnZone, "a zone out of range");
  fuzz::Require(mail->board >= 0 && mail->board <= league::kMaxBoards, "a board out of range");
  fuzz::Require(std::isfinite(mail->bounds.maxRise) && mail->bounds.maxRise >= 0,
                "a rise bound out of range");
  fuzz::Require(std::isfinite(mail->bounds.maxWealth) && mail->bounds.maxWealth >= 0,
                "a wealth bound out of range");
  fuzz::Require(!mail->spool.empty() && !mail->boardInbound.empty() && !mail->boardOutbound.empty(),
                "a folder left empty");
  return 0;
}
