// The caller's typing: bytes through the charset's decoder (the first byte
// picks CP437, UTF-8 or ASCII) into the line editor. A line never passes 80
// characters, holds no control byte, and each effect says truly what
// happened to it. The same bytes go through the text converter: UTF-8 to
// CP437 never loses or invents an ASCII character, typing gives what the
// whole text gives, and CP437 always goes to valid UTF-8 and back.
#include <string>

#include "base/text.h"
#include "door/charset.h"
#include "door/line_editor.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The ASCII characters a text holds, except what a conversion may make:
// '?' and the arrows' bytes 16 and 17.
std::string KeptAscii(const std::string& text) {
  std::string kept;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && c != '?' && c != '\x10' && c != '\x11') kept.push_back(c);
  }
  return kept;
}

void CheckConverter(const std::string& bytes) {
  const std::string cp437 = base::Utf8ToCp437(bytes);
  fuzz::Require(cp437.size() <= bytes.size(), "CP437 text longer than its UTF-8");
  fuzz::Require(KeptAscii(cp437) == KeptAscii(bytes), "an ASCII character was lost or made up");

  door::InputDecoder typing(door::Charset::kUtf8);
  std::string typed;
  for (const char c : bytes) typing.Feed(static_cast<unsigned char>(c), typed);
  typing.Finish(typed);
  fuzz::Require(typed.size() == cp437.size(), "typing and the whole text differ in length");
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const bool arrow = cp437[i] == '\x10' || cp437[i] == '\x11';
    fuzz::Require(typed[i] == cp437[i] || (arrow && typed[i] == '?'),
                  "typing and the whole text differ");
  }

  const std::string utf8 = base::Cp437ToUtf8(bytes);
  base::Utf8Decoder check;
  bool valid = true;
  for (const char c : utf8)
    for (const char32_t cp : check.Feed(static_cast<unsigned char>(c)))
      valid = valid && cp != base::kReplacement;
  fuzz::Require(valid && !check.Finish(), "CP437 gave malformed UTF-8");
  fuzz::Require(base::Utf8ToCp437(utf8) == bytes, "CP437 did not come back from UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  CheckConverter(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  constexpr door::Charset kCharsets[] = {door::Charset::kCp437, door::Charset::kUtf8,
                                         door::Charset::kAscii};
  door::InputDecoder decoder(kCharsets[data[0] % 3]);
  door::LineEditor editor;
  std::string typed;
  for (std::size_t i = 1; i < size; ++i) {
    typed.clear();
    decoder.Feed(data[i], typed);
    for (const char c : typed) {
      const std::size_t before = editor.text().size();
      const door::LineEditor::Effect effect = editor.Feed(c);
      const std::size_t after = editor.text().size();
      switch (effect) {
        case door::LineEditor::Effect::kAdded:
          fuzz::Require(after == before + 1, "added, but the line did not grow by one");
          break;
        case door::LineEditor::Effect::kErased:
          fuzz::Require(after + 1 == before, "erased, but the line did not shrink by one");
          break;
        case door::LineEditor::Effect::kNothing:
          fuzz::Require(after == before, "nothing happened, but the line changed");
          break;
        case door::LineEditor::Effect::kEnter:
          editor.Reset();
          break;
      }
      fuzz::Require(after <= door::LineEditor::kMaxLength, "line longer than 80");
      fuzz::Require(!fuzz::HoldsControlByte(editor.text()), "line holds a control byte");
    }
  }
  return 0;
}
