// The sysop's settings files (twy.ini, host.ini): lines "key = value",
// blank lines and lines starting with ";" or "#" passed over, "[section]"
// lines naming the section the lines after them are in. Each reader
// checks its own keys where it uses them; this one only splits the lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

// `text` without the blanks at its ends: spaces, tabs and the CR of a
// CR LF line end unless `blanks` names others.
std::string_view Trim(std::string_view text, std::string_view blanks = " \t\r");

// ASCII letters made lowercase, every other byte as it is.
std::string AsciiLower(std::string_view text);

// One line of a settings file that holds something.
struct IniLine {
  int number = 0;          // from 1, counting every line of the file
  std::string text;        // the line trimmed
  bool isSection = false;  // it starts with "["
  // The section it is in: the last section line up to and with this one,
  // trimmed and made lowercase ("[league]"); empty before the first.
  std::string section;
  bool hasValue = false;   // it holds a "="
  std::string key;         // before the first "=", trimmed, as written
  std::string value;       // after it, trimmed
};

// The lines of `text` that hold something, in order (LF or CR LF ends).
std::vector<IniLine> IniLines(std::string_view text);

}  // namespace base
