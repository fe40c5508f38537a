// One line of the caller's typing, edited as it arrives.
//
// Bytes come in one at a time (already CP437). Printable characters are
// kept up to 80, backspace and delete take one back, other control
// characters, NULs and whole ANSI escape sequences (arrow keys and the
// like) are dropped. CR, CR LF, CR NUL and a lone LF each end the line
// once: the LF or NUL after a CR is swallowed, also when it arrives with
// the next line's typing.
#pragma once

#include <cstddef>
#include <string>

namespace door {

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 80;

  enum class Effect {
    kNothing,  // dropped, or part of an escape sequence
    kAdded,    // the character was kept: echo it
    kErased,   // the last character went: take it back on screen
    kEnter,    // the line is done
  };

  Effect Feed(char byte);

  const std::string& text() const { return text_; }
  // Starts a new line; a CR just seen still swallows its LF.
  void Reset();

 private:
  enum class Escape { kNone, kStart, kCsi, kSs3 };

  bool InEscape(unsigned char byte);

  std::string text_;
  Escape escape_ = Escape::kNone;
  bool after_cr_ = false;
};

}  // namespace door
