// Turns the game's text and colour state into the bytes a terminal needs.
//
// The writer keeps the colours the game asked for apart from the colours the
// terminal shows, and sends an ANSI SGR code only before a cell that shows
// the difference: a shown character needs all three (foreground, background,
// bold), a blank, a line end and a clear screen only the background. Codes
// with nothing drawn between them go out as one, the shorter of the change
// and a reset plus what it does not give; bold goes off only by a reset, as
// not every board's terminal knows SGR 22. Where a blank, line end or clear
// needs a new background, which colours to send it with is settled when the
// next shown character (or the flush) says what comes after, so the bytes are
// the fewest for those cells. Text goes through the caller's charset table.
// For an ASCII caller it sends no escape code at all. Output collects in one
// buffer that the door link flushes in as few writes as it can.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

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

  // What is buffered; a code still to be settled is not in it yet.
  const std::string& pending() const { return out_; }
  // Hands over what is buffered and empties the buffer.
  std::string Take();

  // The shorter SGR code that takes the terminal from `from` to `to`; empty
  // when they are the same. `known` false means the terminal state is unknown.
  static std::string ColourCode(const Colours& from, bool known, const Colours& to);

  // The terminal's colours as far as they are known: a PC colour, kResetFg
  // for the foreground a reset leaves (the terminal's default), kUnknown for
  // a part nothing has set yet.
  static constexpr int kResetFg = 8;
  static constexpr int kUnknown = 9;
  struct Sgr {
    int fg = kUnknown;
    int bg = kUnknown;
    int bright = kUnknown;
    bool operator==(const Sgr&) const = default;
  };

 private:
  // States a blank can be drawn in: every foreground and bold with one
  // background.
  static constexpr int kChoices = 10 * 3;
  // A blank, line end or clear that needs another background than the
  // terminal had: the code goes in at `at` once it is chosen.
  struct OpenNeed {
    std::size_t at;
    int bg;
    std::array<int, kChoices> cost;  // bytes so far to be in each choice here
    std::array<int, kChoices> from;  // the choice at the step before
  };

  void ShownCell(const Colours& colours);
  void BlankCell(int bg);
  void Settle(const Sgr& next);

  OutputTable table_;
  bool colour_;
  Colours wanted_;             // the colours the game set last
  bool wanted_known_ = false;  // false before the first text
  Sgr terminal_;               // what the terminal shows where settled
  std::vector<OpenNeed> open_;
  std::string out_;
};

}  // namespace door
