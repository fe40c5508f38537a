// Checked UTF-8 decoding and the CP437 table.
#include "base/text.h"

#include <algorithm>
#include <cstdint>

namespace base {
namespace {

// Unicode code points of CP437 bytes 128 to 255.
constexpr std::array<std::uint16_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The bytes of the upper half by code point, for a binary search: the
// screens turn every box and block character of their texts into CP437.
// Sorted stably, so that a code point the half held twice would find its
// first byte, as a look from the start does.
struct ByteOf {
  std::uint16_t code_point;
  unsigned char byte;
};
constexpr std::array<ByteOf, 128> ByCodePoint() {
  std::array<ByteOf, 128> sorted{};
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    ByteOf next{kUpperHalf[i], static_cast<unsigned char>(0x80 + i)};
    std::size_t at = i;
    for (; at > 0 && sorted[at - 1].code_point > next.code_point; --at) sorted[at] = sorted[at - 1];
    sorted[at] = next;
  }
  return sorted;
}
constexpr std::array<ByteOf, 128> kByCodePoint = ByCodePoint();

// Does not check for room: Feed pushes at most twice for a byte, a replacement for the sequence
// cut short and then the byte's own result.
void Push(Decoded& decoded, char32_t c) { decoded.chars[decoded.size++] = c; }

}  // namespace

// Between calls, code_point_ holds the bits gathered so far and continuation_left_ the bytes still
// due. E2 82 AC runs 0x2, then 0x82, then 0x20AC, which is pushed with the third byte; the first
// two return nothing.
Decoded Utf8Decoder::Feed(unsigned char byte) {
  Decoded out;
  if (continuation_left_ > 0) {
    if (byte >= lowest_ && byte <= highest_) {
      code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
      // A narrowed range holds only for the byte right after the lead, so the full range is
      // restored for those that follow.
      lowest_ = 0x80;
      highest_ = 0xBF;
      if (--continuation_left_ == 0) Push(out, code_point_);
      return out;
    }
    // The sequence ends here; this byte starts afresh.
    continuation_left_ = 0;
    // No return here: the byte that broke the sequence is judged below as a possible start, so C3
    // followed by 'x' gives a replacement and the 'x'.
    Push(out, kReplacement);
  }
  lowest_ = 0x80;
  highest_ = 0xBF;
  if (byte < 0x80) {
    Push(out, byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    // Leads C0 and C1 are left out of this range because they could only spell values below 0x80,
    // which are overlong.
    continuation_left_ = 1;
    code_point_ = byte & 0x1Fu;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    continuation_left_ = 2;
    code_point_ = byte & 0x0Fu;
    if (byte == 0xE0) lowest_ = 0xA0;   // no overlongs
    if (byte == 0xED) highest_ = 0x9F;  // no surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    continuation_left_ = 3;
    code_point_ = byte & 0x07u;
    if (byte == 0xF0) lowest_ = 0x90;   // no overlongs
    if (byte == 0xF4) highest_ = 0x8F;  // nothing above U+10FFFF
  } else {
    // A stray continuation byte, or one that never starts a character.
    Push(out, kReplacement);
  }
  return out;
}

// Clearing the count makes the decoder ready for another text; the old bits and range do no harm,
// since Feed sets them anew at the next lead byte.
bool Utf8Decoder::Finish() {
  const bool open = continuation_left_ > 0;
  continuation_left_ = 0;
  return open;
}

char Cp437Byte(char32_t code_point) {
  if (code_point < 0x80) return static_cast<char>(code_point);
  if (code_point == 0x25BA) return '\x10';
  if (code_point == 0x25C4) return '\x11';
  const auto at = std::lower_bound(
      kByCodePoint.begin(), kByCodePoint.end(), code_point,
      [](const ByteOf& entry, char32_t wanted) { return entry.code_point < wanted; });
  if (at != kByCodePoint.end() && at->code_point == code_point) return static_cast<char>(at->byte);
  return '?';
}

// The lead byte is chosen by size, then the branches share the code for the trailing six-bit
// groups. U+2592 gives E2, 96, 92. The value is not checked, so a surrogate would be encoded as it
// stands.
void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return;
  }
  if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
  } else {
    if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
  }
  out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  // The result is never longer than the input: a byte that yields two characters follows at least
  // one that yielded none.
  out.reserve(utf8.size());
  Utf8Decoder decoder;
  for (const char c : utf8)
    for (const char32_t cp : decoder.Feed(static_cast<unsigned char>(c))) out.push_back(Cp437Byte(cp));
  if (decoder.Finish()) out.push_back('?');
  return out;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  // Only a starting size: a byte from the upper half takes two or three bytes in UTF-8.
  out.reserve(cp437.size());
  for (const char c : cp437) {
    // Where char is signed, bytes from 0x80 up would be negative, pass the ASCII test and never
    // reach the table.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) out.push_back(c);
    else AppendUtf8(kUpperHalf[byte - 0x80], out);
  }
  return out;
}

}  // namespace base
