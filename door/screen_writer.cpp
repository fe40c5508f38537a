// ANSI colour codes, highlighted key labels, line ends and screen clearing.
#include "door/screen_writer.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace door {
namespace {

using Sgr = ScreenWriter::Sgr;
constexpr int kResetFg = ScreenWriter::kResetFg;
constexpr int kUnknown = ScreenWriter::kUnknown;
constexpr int kNever = 1 << 20;

// PC colour number -> ANSI colour digit (30 + digit, 40 + digit).
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

char AnsiDigit(int pc_colour) { return kAnsiDigit[pc_colour & 7]; }

constexpr Colours kHighlight{7, 0, 1};

Sgr SgrOf(const Colours& c) { return {c.fg & 7, c.bg & 7, c.bright ? 1 : 0}; }

bool IsColour(int part) { return part >= 0 && part < 8; }

// Which parameters one SGR code from `a` to `b` carries.
struct Plan {
  bool reset = false, bold = false, fg = false, bg = false;
  int length = kNever;
};

int LengthOf(const Plan& p) {
  int chars = 0, params = 0;
  if (p.reset) chars += 1, ++params;
  if (p.bold) chars += 1, ++params;
  if (p.fg) chars += 2, ++params;
  if (p.bg) chars += 2, ++params;
  return params == 0 ? 0 : 3 + chars + params - 1;  // ESC [ ... m, with ';' between
}

// The shorter of the change and a reset plus attributes; kNever when no
// code reaches `b` (a part not known stays so only while nothing resets it).
Plan PlanOf(const Sgr& a, const Sgr& b) {
  if (a == b) return Plan{.length = 0};
  Plan best;
  // Bold goes off only by a reset: not every board's terminal knows SGR 22.
  // Nothing but a reset comes first: the board may have left underline or
  // reverse on, which this writer never sets.
  const bool known = a.fg != kUnknown && a.bg != kUnknown && a.bright != kUnknown;
  if (known && (b.bright == a.bright || b.bright == 1) && (b.fg == a.fg || IsColour(b.fg)) &&
      (b.bg == a.bg || IsColour(b.bg))) {
    best = Plan{false, b.bright != a.bright, b.fg != a.fg, b.bg != a.bg};
    best.length = LengthOf(best);
  }
  // A reset leaves the default foreground, a black background, no bold.
  if ((b.fg == kResetFg || IsColour(b.fg)) && IsColour(b.bg) && (b.bright == 0 || b.bright == 1)) {
    Plan reset{true, b.bright == 1, b.fg != kResetFg, b.bg != 0};
    reset.length = LengthOf(reset);
    if (reset.length < best.length) best = reset;
  }
  return best;
}

std::string CodeOf(const Plan& p, const Sgr& b) {
  if (p.length == 0) return {};
  std::string code = "\x1b[";
  auto add = [&code](std::initializer_list<char> param) {
    if (code.size() > 2) code += ';';
    code.append(param);
  };
  if (p.reset) add({'0'});
  if (p.bold) add({'1'});
  if (p.fg) add({'3', AnsiDigit(b.fg)});
  if (p.bg) add({'4', AnsiDigit(b.bg)});
  code += 'm';
  return code;
}

int CodeLength(const Sgr& a, const Sgr& b) { return PlanOf(a, b).length; }
std::string Code(const Sgr& a, const Sgr& b) { return CodeOf(PlanOf(a, b), b); }

// Choice i of an open need: foreground i / 3 (a colour, the reset
// foreground or not known), bold i % 3 (off, on, not known).
Sgr ChoiceOf(int i, int bg) {
  const int bold = i % 3;
  return {i / 3, bg, bold == 2 ? kUnknown : bold};
}

}  // namespace

ScreenWriter::ScreenWriter(Charset charset)
    : table_(charset), colour_(charset != Charset::kAscii) {}

std::string ScreenWriter::ColourCode(const Colours& from, bool known, const Colours& to) {
  return Code(known ? SgrOf(from) : Sgr{}, SgrOf(to));
}

// A blank shows only its background. The first that needs another one
// opens a choice; each later one that needs yet another adds a step, and
// the cheapest way through is taken once what follows is known.
void ScreenWriter::BlankCell(int bg) {
  if (open_.empty() && terminal_.bg == bg) return;
  if (!open_.empty() && open_.back().bg == bg) return;
  OpenNeed need{out_.size(), bg, {}, {}};
  need.cost.fill(kNever);
  need.from.fill(0);
  for (int x = 0; x < kChoices; ++x) {
    const Sgr to = ChoiceOf(x, bg);
    if (open_.empty()) {
      need.cost[x] = std::min(kNever, CodeLength(terminal_, to));
      continue;
    }
    const OpenNeed& last = open_.back();
    for (int y = 0; y < kChoices; ++y) {
      if (last.cost[y] >= kNever) continue;
      const int cost = last.cost[y] + CodeLength(ChoiceOf(y, last.bg), to);
      if (cost < need.cost[x]) {
        need.cost[x] = cost;
        need.from[x] = y;
      }
    }
  }
  open_.push_back(need);
}

// Settles the open choice: the way through it that costs least including
// the code on to `next`, its codes put in where each was needed. At a flush
// the next colours are not known yet: those last set are the likeliest.
void ScreenWriter::Settle(const Sgr& next) {
  const OpenNeed& last = open_.back();
  int end = 0;
  int best = kNever;
  for (int y = 0; y < kChoices; ++y) {
    if (last.cost[y] >= kNever) continue;
    const int total = last.cost[y] + CodeLength(ChoiceOf(y, last.bg), next);
    if (total < best) {
      best = total;
      end = y;
    }
  }
  std::vector<int> choice(open_.size());
  choice.back() = end;
  for (std::size_t k = open_.size() - 1; k > 0; --k) choice[k - 1] = open_[k].from[choice[k]];
  for (std::size_t k = open_.size(); k-- > 0;) {
    const Sgr from = k == 0 ? terminal_ : ChoiceOf(choice[k - 1], open_[k - 1].bg);
    out_.insert(open_[k].at, Code(from, ChoiceOf(choice[k], open_[k].bg)));
  }
  terminal_ = ChoiceOf(end, last.bg);
  open_.clear();
}

void ScreenWriter::ShownCell(const Colours& colours) {
  const Sgr to = SgrOf(colours);
  if (!open_.empty()) Settle(to);
  out_ += Code(terminal_, to);
  terminal_ = to;
}

void ScreenWriter::Text(std::string_view text, const Colours& colours, bool highlight_keys) {
  if (!highlight_keys) {
    if (text.empty()) return;
    wanted_ = colours;
    wanted_known_ = true;
    if (!colour_) {
      table_.Translate(text, out_);
      return;
    }
    // A run of blanks or of shown characters needs its colours once.
    for (std::size_t at = 0; at < text.size();) {
      const bool blank = text[at] == ' ';
      std::size_t end = at + 1;
      while (end < text.size() && (text[end] == ' ') == blank) ++end;
      if (blank) BlankCell(colours.bg);
      else ShownCell(colours);
      table_.Translate(text.substr(at, end - at), out_);
      at = end;
    }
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

// A line end may scroll and a clear fills the screen: both in the
// background the terminal has then, which goes back to black first when the
// game set one.
void ScreenWriter::LineEnd(const Colours& next) {
  if (colour_) {
    if (wanted_known_ && wanted_.bg != 0) wanted_ = next;
    BlankCell(wanted_known_ ? wanted_.bg : kUnknown);
  }
  out_ += "\r\n";
}

void ScreenWriter::ClearScreen(const Colours& next) {
  if (!colour_) {
    // An ASCII terminal has no clear: a form feed clears those that know
    // it, and the line end keeps the next screen apart on those that do not.
    out_ += "\r\n\f";
    return;
  }
  if (wanted_known_ && wanted_.bg != 0) wanted_ = next;
  BlankCell(wanted_known_ ? wanted_.bg : kUnknown);
  out_ += "\x1b[2J\x1b[H";
}

// The blank goes in the colours last set, as the character it takes back.
void ScreenWriter::EraseCharacter() {
  out_ += '\b';
  if (colour_) BlankCell(wanted_known_ ? wanted_.bg : kUnknown);
  out_ += " \b";
}

std::string ScreenWriter::Take() {
  if (!open_.empty()) Settle(wanted_known_ ? SgrOf(wanted_) : terminal_);
  return std::exchange(out_, std::string());
}

}  // namespace door
