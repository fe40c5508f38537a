// Cleaning the caller's name that the board hands us.
//
// The name comes from a drop file or the command line: outside input that
// every other caller sees in the rankings and that keys the caller's row in
// the player file. Two names the board keeps apart must stay two players,
// so cleaning changes only what the screens and the file cannot carry, and
// a name too long for the screens is refused rather than cut into another.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace door {

// Longest name, in bytes (one byte is one screen column in CP437): the
// longest the door ever stored, and "NAME...holds...N stocks." stays well
// within 80 columns.
inline constexpr std::size_t kMaxCallerNameLength = 40;
// Longest first name: "Welcome back, FIRST.  You last called on MM-DD-YYYY"
// then fits 79 columns.
inline constexpr std::size_t kMaxFirstNameLength = 33;

// Returns the name as the game shows and stores it. The bytes are taken as
// code page 437, so bytes 0x80-0xFF (letters such as é) are kept. Then:
//  - blanks, tabs and 0xFF (the CP437 no-break space) at both ends go;
//    blanks inside stay as given ("Bob  Smith" is not "Bob Smith");
//  - every byte below 0x20, and 0x7F, becomes '?', so an escape sequence
//    shows as e.g. "?[0m" and never reaches a screen or the file;
//  - each comma becomes ';' (the player file is comma separated and has no
//    quoting); "Doe, Jane" is stored and shown as "Doe; Jane".
// Nothing is cut. The rules are fixed, so the same board name always gives
// the same stored name, and a cleaned name cleans to itself.
std::string CleanCallerName(std::string_view raw);

// Why a cleaned name cannot be played, as one line for the caller; empty
// when it can. An empty name is refused, and so is one longer than
// kMaxCallerNameLength or with a first name longer than kMaxFirstNameLength.
std::string NameRefusal(std::string_view clean);

// Splits a full name at its first blank into first and last name; the last
// name is the rest as given (it may begin with a blank). The last name is
// empty when the name holds no blank. For a name from CleanCallerName,
// first + " " + last (or first alone when last is empty) gives the name
// back unchanged.
std::pair<std::string, std::string> SplitName(std::string_view name);

}  // namespace door
