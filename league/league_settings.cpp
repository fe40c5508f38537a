// The [league] section of twy.ini: read whole and checked, or not used.
#include "league/league_settings.h"

#include <cctype>
#include <filesystem>
#include <utility>

#include "base/ini_text.h"
#include "base/visible_text.h"
#include "data/bounded_file.h"
#include "data/file_error.h"
#include "league/ftn_address.h"

namespace league {
namespace {

constexpr std::size_t kMaxSettingsBytes = 64 * 1024;  // as the game's own settings
constexpr std::size_t kMaxPathBytes = 1024;

using Log = std::function<void(const std::string&)>;

// A whole number from `low` to `high`, digits only.
bool ReadNumber(const std::string& text, long low, long high, long& value) {
  // The limit of six digits comes before any arithmetic, so the sum stays at 999999 or below and
  // cannot overflow a long. Leading zeros count towards it: "007" reads as 7, but "0000007" is
  // refused.
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high;
}

// Hex by hand, not libsodium's: the door reads these settings, and loads
// no signing library.
bool ReadKey(const std::string& text, PublicKey& key) {
  // Two digits a byte, and the exact length means each substr below finds both of its digits.
  if (text.size() != key.bytes.size() * 2) return false;
  for (std::size_t i = 0; i < key.bytes.size(); ++i) {
    unsigned value = 0;
    for (char c : text.substr(i * 2, 2)) {
      // The cast matters where char is signed: isdigit is undefined for a negative value other
      // than EOF.
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                    : -1;
      if (digit < 0) return false;
      // The high digit comes first: "3f" gives 3, then 3 * 16 + 15 = 63.
      value = value * 16 + static_cast<unsigned>(digit);
    }
    // Bytes are stored as they are read, so a bad digit further on leaves the key partly changed.
    // The caller must not use it after false.
    key.bytes[i] = static_cast<unsigned char>(value);
  }
  return true;
}

// Takes one "key = value" of the section; false (and a line to `log`)
// when the key is unknown or the value is out of bounds.
bool TakeSetting(const std::string& key, const std::string& value, const std::string& where,
                 LeagueSettings& settings, const Log& log) {
  long number = 0;
  // Keys are compared in lower case, which Parse has already made of them. A branch that accepts
  // its value returns at once; one that refuses logs and falls through to the false at the end,
  // leaving an earlier value of a name, number or folder in place.
  if (key == "name") {
    // Trimmed, so never a blank at either end.
    if (IsLeagueName(value)) {
      settings.name = value;
      return true;
    }
    log(where + ": the league's name must be 1 to " + std::to_string(kMaxLeagueName) +
        " printable ASCII characters");
  } else if (key == "board") {
    if (ReadNumber(value, 1, kMaxBoards, number)) {
      settings.board = static_cast<int>(number);
      return true;
    }
    log(where + ": board must be this board's number in the league, 1 to " +
        std::to_string(kMaxBoards));
  } else if (key == "host") {
    if (IsFtnAddress(value)) {
      settings.hostAddress = value;
      return true;
    }
    log(where + ": host must be the host's FTN address, such as 1:234/5 or 1:234/5.6 (" +
        kFtnAddressRule + ")");
  } else if (key == "host_key") {
    if (ReadKey(value, settings.hostKey)) return true;
    log(where + ": host_key must be the host's public key, 64 hex digits");
  } else if (key == "zone") {
    if (ReadNumber(value, 1, kMaxFtnZone, number)) {
      settings.zone = static_cast<int>(number);
      return true;
    }
    log(where + ": zone must be the zone the outbound holds, 1 to " +
        std::to_string(kMaxFtnZone));
  } else if (key == "inbound" || key == "outbound" || key == "spool") {
    if (IsFolderSetting(value)) {
      (key == "inbound" ? settings.inbound : key == "outbound" ? settings.outbound : settings.spool) =
          value;
      return true;
    }
    log(where + ": " + base::VisibleText(key) + " must name a folder");
  } else {
    log(where + ": unknown league setting \"" + base::VisibleText(key) + "\"");
  }
  return false;
}

// The file's text, or an empty one when it cannot be had. A missing file is no error and leaves
// `readable` true, as if it had no [league] section; any other failure is logged and clears it.
std::string SettingsText(const std::string& path, const Log& log, bool& readable,
                         data::FileSystem& fs = data::SystemFileSystem()) {
  readable = true;
  try {
    return data::ReadBoundedFile(path, kMaxSettingsBytes, fs);
  } catch (const data::FileError& error) {
    if (error.problem() != data::FileProblem::kMissing) {
      log(std::string(error.what()) + " (league settings not read)");
      readable = false;
    }
  }
  return {};
}

// The settings stay beside the verdict on them, since some callers want the name or the spool even
// when `usable` is false.
struct Parsed {
  LeagueSettings settings;
  bool usable = true;
};

Parsed Parse(const std::string& path, const Log& log,
             data::FileSystem& fs = data::SystemFileSystem()) {
  bool readable = true;
  const std::string text = SettingsText(path, log, readable, fs);
  Parsed parsed;
  LeagueSettings& settings = parsed.settings;
  // Set before the lines are read, so a good spool line replaces it and a refused one leaves it
  // standing.
  settings.spool = "league";
  parsed.usable = readable;
  bool has_board = false, has_host = false, has_key = false;
  for (const base::IniLine& line : base::IniLines(text)) {
    if (line.isSection || line.section != "[league]") continue;
    const std::string where = path + " line " + std::to_string(line.number);
    if (!line.hasValue) {
      log(where + ": expected key = value in [league]");
      parsed.usable = false;
      // Reading goes on after a fault, so one run logs what is wrong with every line.
      continue;
    }
    const std::string key = base::AsciiLower(line.key);
    // A key with a bad value is there: its line says what is wrong with it.
    has_board |= key == "board";
    has_host |= key == "host";
    has_key |= key == "host_key";
    if (!TakeSetting(key, line.value, where, settings, log)) parsed.usable = false;
  }
  // Without a name there is no league to complain about, so the missing keys below are not
  // reported. `usable` can still be true here, as for an empty file, so callers must test the name
  // too.
  if (settings.name.empty()) return parsed;
  for (const auto& [has, key] : {std::pair{has_board, "board"}, std::pair{has_host, "host"},
                                 std::pair{has_key, "host_key"}}) {
    if (!has) {
      log(path + ": [league] has no " + key);
      parsed.usable = false;
    }
  }
  if (!parsed.usable)
    log(path + ": the [league] settings cannot be used until they are mended; nothing is sent "
               "or received");
  return parsed;
}

// A path as a record names it, in one spelling: "./league//" is "league".
std::string Plain(const std::string& path) {
  // Works on the spelling alone: the disk is not asked, and symbolic links are not followed.
  std::string plain = std::filesystem::path(path).lexically_normal().generic_string();
  while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
  return plain.empty() ? "." : plain;
}

// `folder` is compared as given, so it must already be in the spelling Plain returns. A bare file
// name counts as lying in ".".
bool IsReportIn(const std::string& target, const std::string& folder) {
  const std::filesystem::path path(target);
  const std::string name = path.filename().string();
  return IsPacketFileName(name) && (name[0] == 'r' || name[0] == 'R') &&
         Plain(path.parent_path().empty() ? "." : path.parent_path().string()) == folder;
}

// A packet's name set aside in the bad folder, or its reason beside it.
bool IsSetAside(const std::string& target, const std::string& folder) {
  const std::filesystem::path path(target);
  std::string name = path.filename().string();
  if (Plain(path.parent_path().string()) != folder) return false;
  // Only one ending is taken off, and what remains must itself be a packet's name:
  // "m0200002.twy.why" is checked as "m0200002.twy".
  if (name.ends_with(".why")) name.resize(name.size() - 4);
  return IsPacketFileName(name);
}

}  // namespace

// No league and a faulty section both give nullopt; only the lines sent to `log` tell them apart.
std::optional<LeagueSettings> LoadLeagueSettings(const std::string& path, const Log& log,
                                                 data::FileSystem& fs) {
  Parsed parsed = Parse(path, log, fs);
  if (parsed.settings.name.empty() || !parsed.usable) return std::nullopt;
  // A member of a local is not moved from by itself, so without std::move the settings would be
  // copied.
  return std::move(parsed.settings);
}

// Faults in the section are neither logged nor a bar here: a name is enough, and a refused spool
// line means the default spool. Without a name the rule returned is empty.
data::NameRule MemberFolderFiles(const std::string& settings_path, data::FileSystem& fs) {
  const Parsed parsed = Parse(settings_path, [](const std::string&) {}, fs);
  if (parsed.settings.name.empty()) return {};
  const std::string spool = Plain(parsed.settings.spool);
  // The spool is captured by value because the rule is used after this call has returned.
  return [spool](const std::string& target) {
    return target == kMemberMailBook || IsSetAside(target, kMemberBadFolder) ||
           IsReportIn(target, kMemberOutbox) || IsReportIn(target, spool);
  };
}

// Bytes from 0x80 up are allowed, and the cast is what lets them through: as a signed char 0xE9 is
// -23, which would pass for a control character.
bool IsFolderSetting(const std::string& text) {
  if (text.empty() || text.size() > kMaxPathBytes) return false;
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// Gives the name even when the rest of the section cannot be used, with the faults logged; empty
// when no valid name was read.
std::string LeagueNamed(const std::string& settings_path, const Log& log) {
  return Parse(settings_path, log).settings.name;
}

}  // namespace league
