// The settings of the caller's or player's terminal that the door link
// changes and puts back: termios on POSIX, the console's input and output
// modes (and output code page) on Windows.
#pragma once

#ifdef _WIN32
namespace door {
struct TerminalMode {
  unsigned long input = 0;
  unsigned long output = 0;
  unsigned int output_code_page = 0;
};
}  // namespace door
#else
#include <termios.h>
namespace door {
using TerminalMode = termios;
}  // namespace door
#endif
