// The reading rules with line numbers (see file_scan.h).
#include "sysop/file_scan.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace sysop {
namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
// 1 << 20 is 1,048,576 bytes; a file of exactly that size is still read.
constexpr off_t kLargestFile = 1 << 20;

}  // namespace

// Only the first mark matters: the text is cut there, mark included, so no later step has to look
// for it.
FileScan::FileScan(std::string content) : text_(std::move(content)) {
  if (const auto mark = text_.find('\x1a'); mark != std::string::npos) text_.resize(mark);
}

// Takes CR, LF or CR LF as one line end, so "\r\n" moves two characters but one line. Call it only
// when standing on a line end, as the line count goes up even if nothing is skipped.
void FileScan::SkipLineEnd() {
  if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
  if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  ++line_;
}

std::optional<ScannedItem> FileScan::Field() {
  std::string lead;
  while (pos_ < text_.size() && (IsBlank(text_[pos_]) || IsLineEnd(text_[pos_]))) {
    if (IsLineEnd(text_[pos_])) {
      SkipLineEnd();
      lead.clear();
    } else {
      lead += text_[pos_++];
    }
  }
  if (pos_ == text_.size()) return std::nullopt;
  // The line is noted after the skipping and before the field's own line end is consumed, so it is
  // the line the text stands on.
  ScannedItem item{{}, line_, std::move(lead)};
  const std::size_t start = pos_;
  while (pos_ < text_.size() && text_[pos_] != ',' && !IsLineEnd(text_[pos_])) ++pos_;
  item.text = text_.substr(start, pos_ - start);
  if (pos_ < text_.size() && text_[pos_] == ',') {
    ++pos_;
  } else if (pos_ < text_.size()) {
    SkipLineEnd();
  }
  return item;
}

// Unlike Field, this keeps blanks and commas in the text and returns an empty line as an item with
// empty text. "a\n" is one item, not two.
std::optional<ScannedItem> FileScan::Line() {
  if (pos_ == text_.size()) return std::nullopt;
  ScannedItem item{{}, line_, {}};
  const std::size_t start = pos_;
  while (pos_ < text_.size() && !IsLineEnd(text_[pos_])) ++pos_;
  item.text = text_.substr(start, pos_ - start);
  if (pos_ < text_.size()) SkipLineEnd();
  return item;
}

bool FileScan::HasMore() const {
  for (std::size_t i = pos_; i < text_.size(); ++i)
    if (!IsBlank(text_[i]) && !IsLineEnd(text_[i])) return true;
  return false;
}

// The type and size are checked before opening, so a folder, a pipe or an oversized file is turned
// down without reading any of it.
std::optional<std::string> ReadForScan(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size > kLargestFile)
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace sysop
