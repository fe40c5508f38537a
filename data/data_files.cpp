// Reading and writing the four data files.
//
// A file is read whole into memory and taken apart by the two reading rules;
// a file is written whole to a temporary file beside it and renamed over the
// old one, so a sysop never finds a half-written file after a crash or a
// full disk.
#include "data/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "data/bounded_file.h"
#include "data/file_error.h"
#include "data/number_text.h"

namespace data {
namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool EndsField(char c) { return c == ',' || c == '\r' || c == '\n'; }

// The DOS end-of-file mark; text after it is not part of the file.
constexpr char kEndOfFileMark = '\x1a';

// Larger than any world can be: a full world is some tens of kilobytes.
constexpr std::size_t kMaxDataFileBytes = 1 << 20;

// No text file holds a NUL byte; a file full of them is what a crash can
// leave of a file that was being written.
void CheckNoNulBytes(const std::string& path, std::string_view content) {
  const auto nul = content.find('\0');
  if (nul == std::string_view::npos) return;
  const auto line = std::count(content.begin(), content.begin() + static_cast<long>(nul), '\n') + 1;
  throw FileError(FileProblem::kBadContent, path + ": holds a NUL byte on line " +
                                                std::to_string(line) +
                                                "; the file is damaged - restore it from a backup");
}

// The text of a file's bytes: up to the end-of-file mark, no NUL in it.
std::string TextOf(std::string content, const std::string& path) {
  if (const auto mark = content.find(kEndOfFileMark); mark != std::string::npos)
    content.resize(mark);
  CheckNoNulBytes(path, content);
  return content;
}

// Takes a file's text apart by field reading and line reading, and counts
// what it took so that a short file can be reported precisely.
class Reader {
 public:
  // Reads `bytes` of the file at `path`, of which `expected` items (`unit`)
  // are wanted.
  Reader(const std::string& path, std::string bytes, int expected, const char* unit)
      : path_(path), text_(TextOf(std::move(bytes), path)), expected_(expected), unit_(unit) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Field reading: blanks and line ends before the field are skipped; the
  // field runs to the next comma or line end, which is consumed.
  std::string Field() {
    std::string field;
    FieldInto(field);
    return field;
  }
  // The same, into `field` (a table's own string, so that a whole file is
  // taken apart without a string made and moved for each field).
  void FieldInto(std::string& field) {
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    std::size_t at = pos_;
    while (at < size && (IsBlank(text[at]) || IsLineEnd(text[at]))) ++at;
    if (at == size) {
      pos_ = at;
      PastEnd();
    }
    const std::size_t start = at;
    while (at < size && !EndsField(text[at])) ++at;
    field.assign(text + start, at - start);
    pos_ = at;
    if (pos_ < size && text[pos_] == ',') {
      ++pos_;
    } else {
      SkipLineEnd();
    }
    ++taken_;
  }

  // Line reading: the whole line, unchanged.
  std::string Line() {
    if (pos_ == text_.size()) PastEnd();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsLineEnd(text_[pos_])) ++pos_;
    std::string line = text_.substr(start, pos_ - start);
    SkipLineEnd();
    ++taken_;
    return line;
  }

  void Expect(int expected) { expected_ = expected; }

 private:
  // CR LF, a lone CR and a lone LF are each one line end.
  void SkipLineEnd() {
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  }

  [[noreturn]] void PastEnd() const {
    throw FileError(FileProblem::kEndsEarly,
                        path_ + ": ends after " + std::to_string(taken_) + " of " +
                            std::to_string(expected_) + " " + unit_ +
                            "; the file is incomplete - restore it from a backup");
  }

  const std::string& path_;
  std::string text_;
  std::size_t pos_ = 0;
  int taken_ = 0;
  int expected_;
  const char* unit_;
};

// Whether the text opens with a number at all, so that a damaged first line
// is not taken for an empty game.
bool StartsWithNumber(std::string_view text) {
  std::size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < text.size() && IsBlank(text[i])) ++i;
  };
  skip_blanks();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  skip_blanks();
  if (i < text.size() && text[i] == '.') {
    ++i;
    skip_blanks();
  }
  return i < text.size() && IsDigit(text[i]);
}

int PlayerCountOf(const std::string& text, const std::string& path) {
  const double count = ValueOf(text);
  if (StartsWithNumber(text) && count >= 0 && count <= kMaxPlayers && count == std::floor(count))
    return static_cast<int>(count);
  std::string shown = text.substr(0, 20);
  while (!shown.empty() && IsBlank(shown.back())) shown.pop_back();
  throw FileError(FileProblem::kBadContent,
                      path + ": player count \"" + shown +
                          "\" is not a whole number from 0 to 100; the file is damaged - "
                          "restore it from a backup");
}

// The bytes of `separators`, as a table looked up once a byte.
struct SeparatorTable {
  bool in[256] = {};
  constexpr explicit SeparatorTable(std::string_view separators) {
    for (const char c : separators) in[static_cast<unsigned char>(c)] = true;
  }
  bool Any(std::string_view value) const {
    for (const char c : value)
      if (in[static_cast<unsigned char>(c)]) return true;
    return false;
  }
};

// A value holding a separator of the layout would shift every value after
// it when the file is read again; such a file is never written.
void CheckStorable(std::string_view value, const SeparatorTable& separators,
                   const std::string& path, const char* item, int number, int field = 0) {
  if (!separators.Any(value)) return;
  std::string where = std::string(item) + " " + std::to_string(number);
  if (field > 0) where += " field " + std::to_string(field);
  throw FileError(FileProblem::kCannotWrite,
                      "could not write " + path + ": " + where +
                          " holds a comma, line end, end-of-file mark or NUL, which the "
                          "file cannot store");
}

constexpr SeparatorTable kFieldSeparators{std::string_view{",\r\n\x1a\0", 5}};
constexpr SeparatorTable kLineSeparators{std::string_view{"\r\n\x1a\0", 4}};

// Whether field reading would skip past this field when a line end follows
// it: it holds nothing but blanks, so the next line's first field would be
// taken in its place.
bool VanishesBeforeLineEnd(std::string_view value) {
  return std::all_of(value.begin(), value.end(), IsBlank);
}

// Appends row `number` (an `item`), its fields joined by single commas, and
// ends the line. An empty last field gets a comma of its own before the line
// end, so that the file reads back as written (the line end alone would not
// end it).
template <class Fields>
void AppendRow(std::string& out, const Fields& fields, const std::string& path, const char* item,
               int number) {
  // Sized once, then filled a byte at a time as each byte is checked: a
  // player file is some thousand short fields.
  std::size_t length = 2;  // the line end
  for (std::size_t f = 0; f < fields.size(); ++f) length += fields[f]->size() + (f > 0 ? 1 : 0);
  const bool extra = !fields.empty() && VanishesBeforeLineEnd(*fields.back());
  const std::size_t start = out.size();
  out.resize(start + length + (extra ? 1 : 0));
  char* at = out.data() + start;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (f > 0) *at++ = ',';
    bool unstorable = false;
    for (const char c : *fields[f]) {
      unstorable |= kFieldSeparators.in[static_cast<unsigned char>(c)];
      *at++ = c;
    }
    if (unstorable) {
      out.resize(start);
      CheckStorable(*fields[f], kFieldSeparators, path, item, number, static_cast<int>(f) + 1);
    }
  }
  if (extra) *at++ = ',';
  *at++ = '\r';
  *at = '\n';
}

}  // namespace

void CheckDataFile(const std::string& path, FileSystem& fs) {
  CheckBoundedFile(path, kMaxDataFileBytes, fs);
}

std::string ReadDataFileBytes(const std::string& path, FileSystem& fs) {
  return ReadBoundedFile(path, kMaxDataFileBytes, fs);
}

StockTable StockTableOf(std::string bytes, const std::string& path) {
  Reader in(path, std::move(bytes), kStockCount * kStockFields, "fields");
  StockTable stocks;
  for (Stock& stock : stocks)
    for (std::string* field : stock.Fields()) in.FieldInto(*field);
  return stocks;
}

PlayerTable PlayerTableOf(std::string bytes, const std::string& path) {
  Reader in(path, std::move(bytes), 1, "fields");
  PlayerTable players;
  players.playerCount = PlayerCountOf(in.Field(), path);
  in.Expect(1 + players.playerCount * kPlayerFields);
  players.rows.resize(static_cast<std::size_t>(players.playerCount));
  for (Player& player : players.rows)
    for (std::string* field : player.Fields()) in.FieldInto(*field);
  return players;
}

DayFile DayFileOf(std::string bytes, const std::string& path) {
  Reader in(path, std::move(bytes), kDayFileLines, "lines");
  DayFile day;
  for (std::string* line : day.Lines()) *line = in.Line();
  return day;
}

StockTable ReadStockFile(const std::string& path, FileSystem& fs) {
  return StockTableOf(ReadDataFileBytes(path, fs), path);
}

PlayerTable ReadPlayerFile(const std::string& path, FileSystem& fs) {
  return PlayerTableOf(ReadDataFileBytes(path, fs), path);
}

DayFile ReadDayFile(const std::string& path, FileSystem& fs) {
  return DayFileOf(ReadDataFileBytes(path, fs), path);
}

NewsTable ReadNewsFile(const std::string& path, FileSystem& fs) {
  Reader in(path, ReadDataFileBytes(path, fs), kNewsStories * 3, "lines and fields");
  NewsTable news;
  for (NewsStory& story : news) {
    story.storyText = in.Line();
    story.storyStock = in.Field();
    story.storyChange = in.Field();
  }
  return news;
}

std::string StockFileText(const StockTable& stocks, const std::string& path) {
  std::string out;
  out.reserve(4096);
  for (int s = 0; s < kStockCount; ++s)
    AppendRow(out, stocks[s].Fields(), path, "stock", s + 1);
  return out;
}

std::string PlayerFileText(const PlayerTable& players, const std::string& path) {
  const int rows_held = static_cast<int>(std::min<std::size_t>(players.rows.size(), kMaxPlayers));
  const int count = std::clamp(players.playerCount, 0, rows_held);
  std::string out = NumberText(static_cast<float>(count)) + " \r\n";
  out.reserve(static_cast<std::size_t>(count) * 128 + 8);
  for (int r = 0; r < count; ++r)
    AppendRow(out, players.rows[r].Fields(), path, "player", r + 1);
  return out;
}

std::string DayFileText(const DayFile& day, const std::string& path) {
  std::string out;
  out.reserve(2048);
  int n = 0;
  for (const std::string* line : day.Lines()) {
    CheckStorable(*line, kLineSeparators, path, "line", ++n);
    out += *line;
    out += "\r\n";
  }
  return out;
}

}  // namespace data
