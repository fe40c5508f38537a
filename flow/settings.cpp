// twy.ini: the few things a sysop may set beyond the data files.
#include "flow/settings.h"

#include "base/ini_text.h"
#include "base/text.h"
#include "data/bounded_file.h"
#include "data/file_error.h"
#include "game/visible_text.h"

namespace flow {
namespace {

Settings Defaults() {
  Settings s;
  s.credits = {"  Tradewyn Exchange  ", "   Market Software   ", "    Version 1.14     ",
               "  For BBS callers    ", "   Trade wisely!     "};
  return s;
}

// Settings may be saved as UTF-8; the screen wants CP437, control bytes shown.
std::string ScreenText(const std::string& value) {
  return game::VisibleText(base::Utf8ToCp437(value));
}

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

}  // namespace

Settings LoadSettings(const std::string& path,
                      const std::function<void(const std::string&)>& log) {
  Settings settings = Defaults();
  for (const base::IniLine& line : base::IniLines(SettingsText(path, log))) {
    // The [league] section is the league's to read.
    if (line.isSection || line.section == "[league]") continue;
    const std::string& key = line.key;
    const std::string where = path + " line " + std::to_string(line.number);
    if (!line.hasValue) {
      log(where + ": expected key = value, ignored");
      continue;
    }
    std::string value = ScreenText(line.value);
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
