// What the tool echoes back to the sysop's terminal: names, folders,
// addresses, what a file holds. Each is shown with its control bytes as
// '?', as a caller's screen shows text from the files, so an echoed name
// can neither send codes to the terminal nor split a message's line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sysop {

// Text as typed, a folder's name or a setting (UTF-8), cleaned.
std::string Echoed(std::string_view text);

// Text from the game's files (CP437), cleaned and in UTF-8.
std::string EchoedCp437(std::string_view cp437);

// A count and its noun, the noun in the plural but for one: "1 report",
// "2 reports", "0 market packets".
std::string Counted(std::int64_t count, std::string_view noun);

}  // namespace sysop
