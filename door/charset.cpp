// Translation tables between code page 437 and the caller's terminal.
#include "door/charset.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace door {
namespace {

// ASCII stand-ins for CP437 bytes 128 to 255, one column each so that the
// game's column arithmetic still holds: accents dropped, single and double
// lines as - | = and corners +, shades and blocks as . : #.
constexpr std::string_view kAsciiUpperHalf =
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--//!<>"   // A0
    ".:#|++++++|+++++"   // B0
    "++++-++++++++=++"   // C0
    "+++++++++++#####"   // D0
    "aBGpSsutFOOd8fen"   // E0
    "=+><()/~o..vn2# ";  // F0
static_assert(kAsciiUpperHalf.size() == 128);

// The two arrows the game prints from the low control range.
constexpr unsigned char kRightArrow = 0x10;
constexpr unsigned char kLeftArrow = 0x11;

bool ContainsUtf8(const char* value) {
  std::string lower;
  for (const char* p = value; *p; ++p)
    if (*p != '-') lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  return lower.find("utf8") != std::string::npos;
}

}  // namespace

const char* CharsetName(Charset charset) {
  switch (charset) {
    case Charset::kCp437: return "CP437";
    case Charset::kUtf8: return "UTF-8";
    case Charset::kAscii: return "ASCII";
  }
  return "?";
}

bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return ContainsUtf8(value);
  }
  return false;
}

OutputTable::OutputTable(Charset charset) : charset_(charset) {
  for (int b = 0; b < 256; ++b) glyphs_[b] = std::string(1, static_cast<char>(b));
  switch (charset) {
    case Charset::kCp437:
      break;
    case Charset::kUtf8:
      glyphs_[kRightArrow] = "\u25BA";
      glyphs_[kLeftArrow] = "\u25C4";
      for (int b = 0x80; b <= 0xFF; ++b) glyphs_[b] = base::Cp437ToUtf8(glyphs_[b]);
      break;
    case Charset::kAscii:
      for (int b = 0; b < 0x20; ++b) glyphs_[b].clear();
      glyphs_[0x7F].clear();
      glyphs_[kRightArrow] = ">";
      glyphs_[kLeftArrow] = "<";
      for (int b = 0x80; b <= 0xFF; ++b) glyphs_[b] = std::string(1, kAsciiUpperHalf[b - 0x80]);
      break;
  }
}

void OutputTable::Translate(std::string_view cp437, std::string& out) const {
  if (charset_ == Charset::kCp437) {
    out.append(cp437);
    return;
  }
  for (char c : cp437) out += glyphs_[static_cast<unsigned char>(c)];
}

InputDecoder::InputDecoder(Charset charset) : charset_(charset) {}

void InputDecoder::Feed(unsigned char byte, std::string& out) {
  switch (charset_) {
    case Charset::kCp437:
      out.push_back(static_cast<char>(byte));
      return;
    case Charset::kAscii:
      if (byte < 0x80) out.push_back(static_cast<char>(byte));
      return;
    case Charset::kUtf8:
      break;
  }
  for (const char32_t cp : utf8_.Feed(byte)) {
    const char typed = base::Cp437Byte(cp);
    // The arrows' bytes are control bytes; typed, they are unknown.
    out.push_back(cp >= 0x80 && static_cast<unsigned char>(typed) < 0x80 ? '?' : typed);
  }
}

void InputDecoder::Finish(std::string& out) {
  if (utf8_.Finish()) out.push_back('?');
}

}  // namespace door
