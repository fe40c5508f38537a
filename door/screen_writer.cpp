// ANSI colour codes, highlighted key labels, line ends and screen clearing.
#include "door/screen_writer.h"

#include <utility>

namespace door {
namespace {

// PC colour number -> ANSI colour digit (30 + digit, 40 + digit).
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

char AnsiDigit(int pc_colour) { return kAnsiDigit[pc_colour & 7]; }

constexpr Colours kHighlight{7, 0, 1};

}  // namespace

ScreenWriter::ScreenWriter(Charset charset)
    : table_(charset), colour_(charset != Charset::kAscii) {}

std::string ScreenWriter::ColourCode(const Colours& from, bool known, const Colours& to) {
  if (known && from == to) return {};
  std::string params;
  auto add = [&params](std::string_view p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  // Not every board's terminal knows SGR 22, so bold goes off by a reset,
  // after which everything wanted is set again.
  bool reset = !known || (from.bright && !to.bright);
  if (reset) add("0");
  if (to.bright && (reset || !from.bright)) add("1");
  if (reset || from.fg != to.fg) add(std::string{'3', AnsiDigit(to.fg)});
  if ((reset && to.bg != 0) || (!reset && from.bg != to.bg))
    add(std::string{'4', AnsiDigit(to.bg)});
  return "\x1b[" + params + "m";
}

void ScreenWriter::SetColours(const Colours& colours) {
  if (!colour_) return;
  out_ += ColourCode(terminal_, terminal_known_, colours);
  terminal_ = colours;
  terminal_known_ = true;
}

void ScreenWriter::Text(std::string_view text, const Colours& colours, bool highlight_keys) {
  if (!highlight_keys) {
    if (text.empty()) return;
    SetColours(colours);
    table_.Translate(text, out_);
    return;
  }
  Colours key = kHighlight;
  key.bg = colours.bg;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find('[', pos);
    std::size_t close = open == std::string_view::npos ? open : text.find(']', open + 1);
    if (close == std::string_view::npos) {
      Text(text.substr(pos), colours);
      return;
    }
    Text(text.substr(pos, open + 1 - pos), colours);
    Text(text.substr(open + 1, close - open - 1), key);
    Text("]", colours);
    pos = close + 1;
  }
}

void ScreenWriter::DropBackground(const Colours& next) {
  if (colour_ && terminal_known_ && terminal_.bg != 0) SetColours(next);
}

void ScreenWriter::LineEnd(const Colours& next) {
  DropBackground(next);
  out_ += "\r\n";
}

void ScreenWriter::ClearScreen(const Colours& next) {
  DropBackground(next);
  // An ASCII terminal has no clear: a form feed clears those that know it,
  // and the line end keeps the next screen apart on those that do not.
  out_ += colour_ ? "\x1b[2J\x1b[H" : "\r\n\f";
}

void ScreenWriter::EraseCharacter() { out_ += "\b \b"; }

std::string ScreenWriter::Take() { return std::exchange(out_, std::string()); }

}  // namespace door
