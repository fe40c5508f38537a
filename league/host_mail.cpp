// host.ini: read whole and checked, or not used.
#include "league/host_mail.h"

#include <regex>

#include "base/ini_text.h"
#include "base/visible_text.h"
#include "data/bounded_file.h"
#include "data/file_error.h"
#include "league/ftn_address.h"
#include "league/league_settings.h"
#include "league/packet.h"

namespace league {
namespace {

// Reads the host's settings into a HostMail that starts from its defaults, so a key left out keeps
// its default. LoadHostMail hands each line to Take, which picks the field by key and has Number,
// Dollars or IsFolderSetting judge the value. One bad line spoils the whole result, but the
// remaining lines are still judged, so a single run logs them all.
constexpr std::size_t kMaxBytes = 16 * 1024;

bool Number(const std::string& text, int low, int high, int& value) {
  // At most five digits get through, so std::stoi sees 99999 at the largest and can't overflow; a
  // sign or a space is refused too.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // Stored before the range check: "4096" for a zone returns false but leaves 4096 in `value`, so
  // a caller must drop the result on false.
  value = std::stoi(text);
  return value >= low && value <= high;
}

// Dollars as a sysop writes them: digits, and at most two after a point.
bool Dollars(const std::string& text, double& value) {
  // Takes "5" and "5.00", but not "5.", ".50", "5.001" or "-1"; with twelve digits at most, the
  // amount stays below 10^12.
  static const std::regex dollars(R"(\d{1,12}(\.\d{1,2})?)");
  if (!std::regex_match(text, dollars)) return false;
  value = std::stod(text);
  return true;
}

// Expects `key` in lower case. A key given twice is no error: the later line overwrites the
// earlier.
bool Take(const std::string& key, const std::string& value, HostMail& mail) {
  if (key == "zone") return Number(value, 1, kMaxFtnZone, mail.zone);
  if (key == "board") return Number(value, 1, kMaxBoards, mail.board);
  if (key == "max_rise") return Dollars(value, mail.bounds.maxRise);
  if (key == "max_wealth") return Dollars(value, mail.bounds.maxWealth) && mail.bounds.maxWealth > 0;
  std::string* folder = key == "inbound"          ? &mail.inbound
                        : key == "outbound"       ? &mail.outbound
                        : key == "spool"          ? &mail.spool
                        : key == "board_inbound"  ? &mail.boardInbound
                        : key == "board_outbound" ? &mail.boardOutbound
                                                  : nullptr;
  if (!folder || !IsFolderSetting(value)) return false;
  *folder = value;
  return true;
}

}  // namespace

std::optional<HostMail> LoadHostMail(const std::function<void(const std::string&)>& log,
                                     bool* usable) {
  if (usable) *usable = true;
  std::string text;
  try {
    text = data::ReadBoundedFile(kHostMailFile, kMaxBytes);
  } catch (const data::FileError& error) {
    // No host.ini is a normal case: nothing is logged and `usable` stays true, which is how a
    // caller tells it from a file that is there but can't be used.
    if (error.problem() == data::FileProblem::kMissing) return std::nullopt;
    log(error.what());
    if (usable) *usable = false;
    return std::nullopt;
  }
  HostMail mail;
  bool good = true;
  // host.ini has no sections: a "[...]" line is one more line to judge.
  for (const base::IniLine& line : base::IniLines(text)) {
    const std::string where = std::string(kHostMailFile) + " line " + std::to_string(line.number);
    // A line without a value gets an empty key here, so it is reported the same way as one with
    // nothing before its "=".
    const std::string key = line.hasValue ? base::AsciiLower(line.key) : "";
    if (key.empty()) {
      log(where + ": expected key = value");
      good = false;
    } else if (!Take(key, line.value, mail)) {
      log(where + ": " + base::VisibleText(key) +
          (key == "zone"         ? " must be the zone the outbound holds, 1 to " +
                                       std::to_string(kMaxFtnZone)
           : key == "board"      ? " must be the host's own board number, 1 to 255"
           : key == "max_rise"   ? " must be an amount of dollars, such as 5.00"
           : key == "max_wealth" ? " must be an amount of dollars above 0, such as 5000000"
           : key == "inbound" || key == "outbound" || key == "spool" ||
                   key == "board_inbound" || key == "board_outbound"
               ? " must name a folder"
               : " is no setting of host.ini (inbound, outbound, zone, spool, board, "
                 "board_inbound, board_outbound, max_rise, max_wealth)"));
      good = false;
    }
  }
  if (!good) {
    if (usable) *usable = false;
    return std::nullopt;
  }
  return mail;
}

}  // namespace league
