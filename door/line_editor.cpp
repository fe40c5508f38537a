// Line editing of the caller's typing.
#include "door/line_editor.h"

namespace door {
namespace {

constexpr unsigned char kNul = 0x00;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kReturn = 0x0D;
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;

}  // namespace

void LineEditor::Reset() {
  text_.clear();
  escape_ = Escape::kNone;
}

// Consumes `byte` when it belongs to an escape sequence.
bool LineEditor::InEscape(unsigned char byte) {
  switch (escape_) {
    case Escape::kNone:
      return false;
    case Escape::kStart:
      if (byte == '[') {
        escape_ = Escape::kCsi;
      } else if (byte == 'O') {
        escape_ = Escape::kSs3;
      } else if (byte == kEscape) {
        // a second ESC starts over
      } else if (byte < 0x20) {
        escape_ = Escape::kNone;  // a lone ESC; the control key still counts
        return false;
      } else {
        escape_ = Escape::kNone;  // ESC and one character (Alt+key)
      }
      return true;
    case Escape::kCsi:
      if (byte >= 0x20 && byte <= 0x3F) return true;  // parameters, intermediates
      escape_ = Escape::kNone;
      if (byte >= 0x40 && byte <= 0x7E) return true;   // final byte
      return byte == kEscape ? (escape_ = Escape::kStart, true) : false;
    case Escape::kSs3:
      escape_ = Escape::kNone;
      return byte >= 0x20;
  }
  return false;
}

LineEditor::Effect LineEditor::Feed(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (after_cr_) {
    after_cr_ = false;
    if (byte == kLineFeed || byte == kNul) return Effect::kNothing;
  }
  if (InEscape(byte)) return Effect::kNothing;
  switch (byte) {
    case kReturn:
      after_cr_ = true;
      return Effect::kEnter;
    case kLineFeed:
      return Effect::kEnter;
    case kBackspace:
    case kDelete:
      if (text_.empty()) return Effect::kNothing;
      text_.pop_back();
      return Effect::kErased;
    case kEscape:
      escape_ = Escape::kStart;
      return Effect::kNothing;
    default:
      break;
  }
  if (byte < 0x20 || text_.size() >= kMaxLength) return Effect::kNothing;
  text_.push_back(c);
  return Effect::kAdded;
}

}  // namespace door
