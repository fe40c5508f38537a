// The caller's typing: bytes through the charset's decoder (the first byte
// picks CP437, UTF-8 or ASCII) into the line editor. A line never passes 80
// characters, holds no control byte, and each effect says truly what
// happened to it.
#include "door/charset.h"
#include "door/line_editor.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  constexpr door::Charset kCharsets[] = {door::Charset::kCp437, door::Charset::kUtf8,
                                         door::Charset::kAscii};
  door::InputDecoder decoder(kCharsets[data[0] % 3]);
  door::LineEditor editor;
  for (std::size_t i = 1; i < size; ++i) {
    const std::optional<char> typed = decoder.Feed(data[i]);
    if (!typed) continue;
    const std::size_t before = editor.text().size();
    const door::LineEditor::Effect effect = editor.Feed(*typed);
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
  return 0;
}
