// Cleaning the caller's name that the board hands us.
//
// The name comes from a drop file or the command line: outside input that
// every other caller sees in the rankings and that keys the caller's row in
// the player file. It is cleaned once, before it is shown or stored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace door {

// Longest name kept, in bytes (one byte is one screen column in CP437). Board
// names rarely pass 30; 40 keeps "NAME...holds...1000000 stocks." and the
// other lines that carry a name within 80 columns.
inline constexpr std::size_t kMaxCallerNameLength = 40;

// Returns the name as the game shows and stores it. The bytes are taken as
// code page 437, so bytes 0x80-0xFE (letters such as é) are kept. Then:
//  - ANSI/VT escape sequences are removed whole: ESC [ ... final byte,
//    ESC ] / P / X / ^ / _ strings up to BEL or ESC \, and ESC followed by
//    intermediate bytes and one final byte; an unfinished sequence at the
//    end goes too;
//  - a tab and 0xFF (the CP437 no-break space) count as blanks; every other
//    byte below 0x20, and 0x7F, is removed;
//  - the comma rule: each comma becomes ';' (the player file is comma
//    separated and has no quoting). The rule is fixed, so the same board
//    name always gives the same stored name and the caller is found again
//    on the next call; "Doe, Jane" is stored and shown as "Doe; Jane";
//  - runs of blanks become one blank, blanks at both ends are dropped;
//  - the result is cut to kMaxCallerNameLength bytes (and trimmed again).
// Returns an empty text when nothing is left; the door link then refuses
// the call with a clear message (this function does not decide that).
std::string CleanCallerName(std::string_view raw);

// Splits a full name at its first blank into first and last name. Blanks
// before and after the name and around that first blank are dropped; blanks
// inside the last name are kept as given ("Mary Ann Lee" gives "Mary" and
// "Ann Lee"). The last name is empty when the name holds no blank; both are
// empty for a blank name. For a name from CleanCallerName, first + " " +
// last (or first alone when last is empty) gives the name back unchanged.
std::pair<std::string, std::string> SplitName(std::string_view name);

}  // namespace door
