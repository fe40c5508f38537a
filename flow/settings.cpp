// twy.ini: the few things a sysop may set beyond the data files.
#include "flow/settings.h"

#include <cctype>
#include <sstream>

#include "data/bounded_file.h"
#include "data/file_error.h"
#include "game/cp437.h"
#include "game/visible_text.h"

namespace flow {
namespace {

Settings Defaults() {
  Settings s;
  s.credits = {"  Tradewyn Exchange  ", "   Market Software   ", "    Version 1.14     ",
               "  For BBS callers    ", "   Trade wisely!     "};
  return s;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Settings may be saved as UTF-8; the screen wants CP437, control bytes shown.
std::string ScreenText(const std::string& value) { return game::VisibleText(game::Cp437(value)); }

// A few lines of settings; anything near this size is no settings file.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// The file's text, or nothing when there is none. A file that cannot be
// used (a pipe, a folder, far too large, unreadable) is reported and the
// call goes on with the defaults: the settings are optional.
std::string SettingsText(const std::string& path,
                         const std::function<void(const std::string&)>& log) {
  try {
    return data::ReadBoundedFile(path, kMaxSettingsBytes);
  } catch (const data::FileError& error) {
    if (error.problem() != data::FileProblem::kMissing)
      log(std::string(error.what()) + " (" + path + " ignored, built-in settings used)");
  }
  return {};
}

bool IsLeagueSection(const std::string& line) {
  std::string name = line;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "[league]";
}

}  // namespace

Settings LoadSettings(const std::string& path,
                      const std::function<void(const std::string&)>& log) {
  Settings settings = Defaults();
  std::istringstream in(SettingsText(path, log));
  std::string line;
  int number = 0;
  bool in_league = false;  // the [league] section is the league's to read
  while (std::getline(in, line)) {
    ++number;
    line = Trim(line);
    if (!line.empty() && line[0] == '[') in_league = IsLeagueSection(line);
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[' || in_league) continue;
    const auto eq = line.find('=');
    const std::string key = Trim(line.substr(0, eq));
    const std::string where = path + " line " + std::to_string(number);
    if (eq == std::string::npos) {
      log(where + ": expected key = value, ignored");
      continue;
    }
    std::string value = ScreenText(Trim(line.substr(eq + 1)));
    if (key.size() == 7 && key.compare(0, 6, "credit") == 0 && key[6] >= '1' && key[6] <= '5') {
      if (value.size() > kCreditWidth) {
        log(where + ": " + key + " is longer than 21 columns and was cut");
        value.resize(kCreditWidth);
      }
      settings.credits[key[6] - '1'] = value;
    } else {
      log(where + ": unknown setting \"" + key + "\" ignored");
    }
  }
  return settings;
}

}  // namespace flow
