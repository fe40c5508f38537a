// Translation tables between code page 437 and the caller's terminal.
#include "door/charset.h"

#include <iconv.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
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

bool FillUtf8UpperHalf(std::array<std::string, 256>& glyphs) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool ok = true;
  for (int b = 0x80; b <= 0xFF && ok; ++b) {
    char in = static_cast<char>(b);
    char out[8];
    char* in_ptr = &in;
    char* out_ptr = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ok = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1);
    if (ok) glyphs[b].assign(out, out_ptr);
  }
  iconv_close(cd);
  return ok;
}

bool ContainsUtf8(const char* value) {
  std::string lower;
  for (const char* p = value; *p; ++p)
    if (*p != '-') lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  return lower.find("utf8") != std::string::npos;
}

// Code point of a short UTF-8 text (one character).
std::uint32_t DecodeOne(const std::string& utf8) {
  auto lead = static_cast<unsigned char>(utf8[0]);
  if (lead < 0x80) return lead;
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  std::uint32_t cp = lead & (0x3Fu >> extra);
  for (int i = 1; i <= extra && i < static_cast<int>(utf8.size()); ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3Fu);
  return cp;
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
      if (!FillUtf8UpperHalf(glyphs_)) {
        ok_ = false;
        charset_ = Charset::kCp437;
        for (int b = 0; b < 256; ++b) glyphs_[b] = std::string(1, static_cast<char>(b));
      }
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

std::string Cp437ToUtf8(std::string_view cp437) {
  static const OutputTable table(Charset::kUtf8);
  std::string out;
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) out += c;
    else out += table.ok() ? table[byte] : "?";
  }
  return out;
}

InputDecoder::InputDecoder(Charset charset) : charset_(charset) {
  if (charset != Charset::kUtf8) return;
  OutputTable table(Charset::kUtf8);
  if (!table.ok()) {
    charset_ = Charset::kCp437;
    return;
  }
  for (int b = 0x80; b <= 0xFF; ++b)
    upper_half_.emplace(DecodeOne(table[static_cast<unsigned char>(b)]), static_cast<char>(b));
}

char InputDecoder::FromCodePoint(std::uint32_t cp) const {
  if (cp < 0x80) return static_cast<char>(cp);
  auto it = upper_half_.find(cp);
  return it == upper_half_.end() ? '?' : it->second;
}

std::optional<char> InputDecoder::Feed(unsigned char byte) {
  switch (charset_) {
    case Charset::kCp437:
      return static_cast<char>(byte);
    case Charset::kAscii:
      if (byte >= 0x80) return std::nullopt;
      return static_cast<char>(byte);
    case Charset::kUtf8:
      break;
  }
  if (continuation_left_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
      if (--continuation_left_ == 0) return FromCodePoint(code_point_);
      return std::nullopt;
    }
    // A broken sequence is dropped; this byte starts afresh.
    continuation_left_ = 0;
  }
  if (byte < 0x80) return static_cast<char>(byte);
  if (byte >= 0xF8 || (byte & 0xC0) == 0x80) return '?';
  continuation_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
  code_point_ = byte & (0x3Fu >> continuation_left_);
  return std::nullopt;
}

}  // namespace door
