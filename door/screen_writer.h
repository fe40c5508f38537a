// Turns the game's text and colour state into the bytes a terminal needs.
//
// The writer keeps the colour the terminal has now and sends an ANSI SGR
// code only when the wanted colour differs, so a screen of lines in one
// colour carries one code. Text goes through the caller's charset table.
// For an ASCII caller it sends no escape code at all. Output collects in
// one buffer that the door link flushes in as few writes as it can.
#pragma once

#include <string>
#include <string_view>

#include "door/charset.h"

namespace door {

struct Colours {
  int fg = 7;
  int bg = 0;
  int bright = 0;
  bool operator==(const Colours&) const = default;
};

class ScreenWriter {
 public:
  // `charset` kAscii also turns colour codes off.
  explicit ScreenWriter(Charset charset);

  Charset charset() const { return table_.charset(); }

  // Appends CP437 `text` in `colours`. With `highlight_keys`, the text
  // inside each "[...]" shows in bright white, the brackets in `colours`.
  void Text(std::string_view text, const Colours& colours, bool highlight_keys = false);
  // Ends the line. `next` is the colour state after the line end; when the
  // terminal has a background colour it goes back to black first, so that
  // a scrolling screen does not fill the new line with it.
  void LineEnd(const Colours& next);
  // Clears the screen and homes the cursor (ASCII: CR LF and a form feed).
  void ClearScreen(const Colours& next);
  // Takes back the last character typed.
  void EraseCharacter();

  const std::string& pending() const { return out_; }
  // Hands over what is buffered and empties the buffer.
  std::string Take();

  // SGR code that takes the terminal from `from` to `to`; empty when they
  // are the same. `known` false means the terminal state is unknown.
  static std::string ColourCode(const Colours& from, bool known, const Colours& to);

 private:
  void SetColours(const Colours& colours);
  void DropBackground(const Colours& next);

  OutputTable table_;
  bool colour_;
  Colours terminal_;
  bool terminal_known_ = false;
  std::string out_;
};

}  // namespace door
