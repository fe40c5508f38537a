// The sysop's settings from twy.ini in the current directory.
#pragma once

#include <array>
#include <functional>
#include <string>

namespace flow {

struct Settings {
  std::array<std::string, 5> credits;  // the title panel's credit lines
};

inline constexpr const char* kSettingsFile = "twy.ini";
inline constexpr std::size_t kCreditWidth = 21;

// Reads `path` when it exists: lines "key = value"; blank lines and lines
// starting with ";" or "#" and "[section]" lines are ignored. Keys credit1
// to credit5 set the title panel's credit lines; a value longer than 21
// columns is cut, and the cut is reported through `log`; control bytes in a
// value show as '?'. Unknown keys are reported too. A missing file leaves the
// defaults; so does one that is no plain file or over 64 KiB, with one line
// to `log`. The [league] section is left to league::LoadLeagueSettings.
Settings LoadSettings(const std::string& path, const std::function<void(const std::string&)>& log);

}  // namespace flow
