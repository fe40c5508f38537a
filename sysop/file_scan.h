// The data files' reading rules again, with line numbers, so that check can
// say where a problem is. Whether the game loads a file is decided by the
// game's own readers; this only locates what they read.
#pragma once

#include <optional>
#include <string>

namespace sysop {

struct ScannedItem {
  std::string text;
  int line = 0;      // 1-based line the item starts on
  std::string lead;  // a field's blanks before it on its line, which the reader drops
};

class FileScan {
 public:
  // `content`: the whole file. Text after a DOS end-of-file mark is not part
  // of it.
  explicit FileScan(std::string content);

  // Field reading: blanks and line ends skipped, then up to the next comma
  // or line end, which is consumed. None at the end of the text.
  std::optional<ScannedItem> Field();
  // Line reading: the whole line. None at the end of the text.
  std::optional<ScannedItem> Line();
  // Whether anything but blanks and line ends is left.
  bool HasMore() const;
  // The line the next item would start on.
  int line() const { return line_; }

 private:
  void SkipLineEnd();

  std::string text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// The file's bytes, or none when it cannot be read or is larger than any
// world can be.
std::optional<std::string> ReadForScan(const std::string& path);

}  // namespace sysop
