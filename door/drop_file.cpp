// The four drop-file readers: DOOR.SYS, DORINFOn.DEF, CHAIN.TXT, DOOR32.SYS.
//
// Each reader takes only the lines the door needs and checks those; a field
// the door does not use is never read, checked or quoted.
#include "door/drop_file.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/bounded_read.h"
#include "door/caller_name.h"

namespace door {
namespace {

// Passed to base::ReadBounded as the limit. The message for an oversized file says "64 KiB" in
// words, so change the two together.
constexpr std::size_t kMaxDropFileBytes = 64 * 1024;

std::string Upper(std::string_view s) {
  std::string out(s);
  // std::toupper is only defined for EOF and unsigned char values, and a plain char may be
  // negative, so each byte is cast first.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  // Strips blanks and tabs only. The result is a view into the caller's text, so it must be copied
  // before that text goes away, as ReadLines does.
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A field as a message may quote it: short, plain ASCII.
std::string Quote(std::string_view field) {
  constexpr std::size_t kMax = 30;
  if (field.empty()) return "an empty line";
  std::string out = "\"";
  for (std::size_t i = 0; i < field.size() && i < kMax; ++i) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    // The comparison is on the unsigned value, so bytes from 0x80 up become '?' as well as control
    // bytes and DEL.
    out += (c < 0x20 || c >= 0x7F) ? '?' : static_cast<char>(c);
  }
  if (field.size() > kMax) out += "...";
  return out + "\"";
}

// The error number comes in as an argument instead of from errno, which a later call could have
// changed.
std::string SystemError(const std::string& path, const char* doing, int err) {
  return path + ": " + doing + " (" + std::strerror(err) + ")";
}

// The file's lines, line ends and surrounding blanks removed.
std::vector<std::string> ReadLines(const std::string& path) {
  const base::BoundedRead read = base::ReadBounded(path, kMaxDropFileBytes);
  switch (read.refusal) {
    case base::ReadRefusal::kNone: break;
    case base::ReadRefusal::kCannotOpen:
      throw DropFileError(SystemError(path, "cannot open the drop file", read.error));
    case base::ReadRefusal::kCannotStat:
    case base::ReadRefusal::kCannotRead:
      throw DropFileError(SystemError(path, "cannot read the drop file", read.error));
    case base::ReadRefusal::kNotPlainFile:
      throw DropFileError(path + ": not a drop file (not a regular file)");
    case base::ReadRefusal::kTooLarge:
    case base::ReadRefusal::kGrewTooLarge:
      throw DropFileError(path + ": too large for a drop file (over 64 KiB)");
  }
  const std::string& text = read.content;

  // A line ends in CR LF, LF or a lone CR (some boards mix them in one file).
  std::vector<std::string> lines;
  // Each pass takes one line. A final line end adds no empty line after it, but an empty line in
  // the middle is kept, since dropping it would shift the number of each later line.
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(Trim(std::string_view(text.data() + start, end - start)));
    start = end + 1;
    // A CR LF pair is one line end. In "A\r\nB" the CR is at 1, start becomes 2, the LF there
    // moves it to 3. In "A\rB" start stays at 2.
    if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
      ++start;
  }
  // Left in, the marker would count as a line in Require.
  if (!lines.empty() && lines.back() == "\x1A") lines.pop_back();  // DOS end of file
  return lines;
}

// Optional sign, then digits; with `fraction` also ".digits", dropped.
std::optional<long long> ParseNumber(std::string_view s, bool fraction) {
  std::size_t i = 0;
  bool negative = false;
  // Either sign is consumed, but only '-' sets the flag.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long long value = 0;
  std::size_t digits = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++digits) {
    // A tenth digit is refused, leading zeros included, so the largest result is 999999999. The
    // casts to int in Lines and FormatOfName rely on this bound.
    if (digits == 9) return std::nullopt;  // no board writes such numbers
    value = value * 10 + (s[i] - '0');
  }
  // A digit must come before any point: "1800.00" gives 1800 and "1800." is accepted with
  // `fraction`, but ".5" is refused.
  if (digits == 0) return std::nullopt;
  if (fraction && i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    }
  }
  // Anything left over refuses the whole field, so "12abc" is not read as 12.
  if (i != s.size()) return std::nullopt;
  return negative ? -value : value;
}

int TimeValue(long long v) { return static_cast<int>(v < 0 ? 0 : v); }

// Multiplies in long long and caps the result: 999999999 minutes would be 59999999940 seconds, far
// over INT_MAX. The cap takes effect above 35791394 minutes.
int SecondsOf(int minutes) {
  const long long s = 60LL * minutes;
  return s > INT_MAX ? INT_MAX : static_cast<int>(s);
}

// The lines of one drop file, with the checks that name file and line.
class Lines {
 public:
  Lines(const std::string& path, std::vector<std::string> lines)
      : path_(path), lines_(std::move(lines)) {}

  // Must run before a reader indexes any line, because operator[] does no range check of its own.
  void Require(std::size_t count, const char* format) const {
    if (lines_.size() >= count) return;
    throw DropFileError(path_ + ": expected at least " + std::to_string(count) +
                        " lines (" + format + "), found " + std::to_string(lines_.size()));
  }
  std::size_t count() const { return lines_.size(); }
  // Lines are numbered from 1, as in the error messages; n must lie between 1 and count().
  const std::string& operator[](int n) const { return lines_[static_cast<std::size_t>(n - 1)]; }

  // Quotes line n in the message, so it may only be called for a line the door reads, never for
  // one such as the password.
  [[noreturn]] void Fail(int n, const std::string& expected) const {
    throw DropFileError(path_ + " line " + std::to_string(n) + ": expected " + expected +
                        ", found " + Quote((*this)[n]));
  }
  int Number(int n, const char* what, bool fraction = false) const {
    const auto v = ParseNumber((*this)[n], fraction);
    if (!v) Fail(n, std::string(what) + " (a number)");
    return static_cast<int>(*v);
  }
  int Minutes(int n) const { return TimeValue(Number(n, "minutes left", true)); }
  int Seconds(int n) const { return TimeValue(Number(n, "seconds left", true)); }
  int Node(int n) const {
    const int v = Number(n, "node number");
    if (v < 0) Fail(n, "node number (0 or more)");
    return v;
  }
  // "COM1:", "COM1" or "1"; the port number.
  int ComPort(int n, const char* example) const {
    // Works on a copy: "COM1:" becomes "1:", then "1". A bare "COM" leaves nothing and fails, and
    // the message still quotes the line as it was found.
    std::string s = Upper((*this)[n]);
    if (s.rfind("COM", 0) == 0) s.erase(0, 3);
    if (!s.empty() && s.back() == ':') s.pop_back();
    const auto v = ParseNumber(s, false);
    if (!v || *v < 0) Fail(n, std::string("com port (e.g. ") + example + ")");
    return static_cast<int>(*v);
  }

 private:
  std::string path_;
  std::vector<std::string> lines_;
};

DropFile ReadDoorSys(const Lines& f) {
  // The line count is also a check of the file's shape: the last line read from every DOOR.SYS is
  // 20, yet 31 are demanded.
  f.Require(31, "DOOR.SYS");
  DropFile d;
  d.format = "DOOR.SYS";
  d.local = f.ComPort(1, "COM1:") == 0;
  d.node = f.Node(4);
  d.realName = f[10];
  // Seconds and minutes are read from their own lines and are not compared with each other.
  d.secondsLeft = f.Seconds(18);
  d.minutesLeft = f.Minutes(19);
  const std::string graphics = Upper(f[20]);
  // RIP callers count as ANSI too, while NG and 7E leave the flag false.
  if (graphics == "GR" || graphics == "RIP") {
    d.ansi = true;
  } else if (graphics != "NG" && graphics != "7E") {
    f.Fail(20, "graphics mode (GR, NG or 7E)");
  }
  if (f.count() >= 52) d.alias = f[36];
  d.commType = d.local ? 0 : 1;
  return d;
}

// The 13th line (the serial driver) is never used, and some boards leave it out.
DropFile ReadDorinfo(const Lines& f, int node) {
  f.Require(12, "DORINFO");
  DropFile d;
  d.format = "DORINFO";
  d.node = node;
  d.nodeFrom = DropFile::NodeFrom::kFileName;
  // Local: COM0 or 0 as the port, or a speed of 0.
  const auto speed = ParseNumber(f[5].substr(0, f[5].find_first_not_of("0123456789")), false);
  d.local = f.ComPort(4, "COM1") == 0 || (speed && *speed == 0);
  // With no last name the first name stands alone, without a trailing blank.
  d.realName = f[8].empty() ? f[7] : f[7] + " " + f[8];
  d.ansi = f.Number(10, "graphics (0 for ASCII)") != 0;
  d.minutesLeft = f.Minutes(12);
  d.secondsLeft = SecondsOf(d.minutesLeft);
  d.commType = d.local ? 0 : 1;
  return d;
}

DropFile ReadChainTxt(const Lines& f) {
  f.Require(31, "CHAIN.TXT");
  DropFile d;
  d.format = "CHAIN.TXT";
  d.nodeFrom = DropFile::NodeFrom::kNowhere;
  d.alias = f[2];
  d.realName = f[3];
  d.ansi = f.Number(14, "ANSI flag (1 or 0)") != 0;
  d.secondsLeft = f.Seconds(16);
  // Rounded down: 1800 seconds give 30 minutes, 59 seconds give 0.
  d.minutesLeft = d.secondsLeft / 60;
  // Line 20 is the baud rate, or KB at the sysop's keyboard; line 21, the
  // com port, is not needed.
  if (Upper(f[20]) == "KB") {
    d.local = true;
  } else if (!ParseNumber(f[20], false)) {
    f.Fail(20, "baud rate (a number) or KB");
  }
  d.commType = d.local ? 0 : 1;
  return d;
}

DropFile ReadDoor32Sys(const Lines& f) {
  f.Require(11, "DOOR32.SYS");
  DropFile d;
  d.format = "DOOR32.SYS";
  d.commType = f.Number(1, "comm type (0 local, 1 serial or 2 telnet)");
  if (d.commType < 0 || d.commType > 2) f.Fail(1, "comm type (0 local, 1 serial or 2 telnet)");
  d.local = d.commType == 0;
  if (d.commType == 2) {
    const int handle = f.Number(2, "socket handle");
    d.socketHandle = handle >= 0 ? handle : -1;
  }
  d.realName = f[6];
  d.alias = f[7];
  d.minutesLeft = f.Minutes(9);
  d.secondsLeft = SecondsOf(d.minutesLeft);
  d.ansi = f.Number(10, "emulation (0 ASCII, 1 ANSI)") != 0;
  d.node = f.Node(11);
  return d;
}

enum class Format { kUnknown, kDoorSys, kDorinfo, kChainTxt, kDoor32Sys };

// The format named by the file's base name; `node` gets DORINFO's node.
Format FormatOfName(const std::string& path, int& node) {
  // The system's own path form: on Windows '\' and a drive end a folder too.
  const std::string name = Upper(std::filesystem::path(path).filename().string());
  if (name == "DOOR.SYS") return Format::kDoorSys;
  if (name == "DOOR32.SYS") return Format::kDoor32Sys;
  if (name == "CHAIN.TXT") return Format::kChainTxt;
  const std::string head = "DORINFO", tail = ".DEF";
  // The length must exceed head and tail together (7 + 4), so DORINFO.DEF is refused here and `n`
  // below has at least one character for n[0].
  if (name.size() <= head.size() + tail.size() || name.rfind(head, 0) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return Format::kUnknown;
  }
  const std::string n = name.substr(head.size(), name.size() - head.size() - tail.size());
  if (n.size() == 1 && n[0] >= 'A' && n[0] <= 'Z') {
    // A gives 10 and Z gives 35; the name is already upper-cased, so small letters work too.
    node = 10 + (n[0] - 'A');
    return Format::kDorinfo;
  }
  // ParseNumber takes a sign, so without this DORINFO+1.DEF would pass as node 1.
  if (n[0] == '-' || n[0] == '+') return Format::kUnknown;
  const auto v = ParseNumber(n, false);
  if (!v || *v < 1) return Format::kUnknown;
  node = static_cast<int>(*v);
  return Format::kDorinfo;
}

}  // namespace

DropFile ReadDropFile(const std::string& path, int revision) {
  int node = 0;
  // The name and revision are settled before the file is opened, so a wrong name is reported even
  // when no such file exists.
  const Format format = FormatOfName(path, node);
  if (format == Format::kDoor32Sys && revision < 6) {
    throw DropFileError(path + ": DOOR32.SYS needs tradewyn6; use tradewyn6, or have the "
                        "board write DOOR.SYS, DORINFO1.DEF or CHAIN.TXT");
  }
  if (format == Format::kUnknown) {
    throw DropFileError(path + ": not a drop file name this door knows; expected DOOR.SYS, " +
                        (revision >= 6 ? "DOOR32.SYS, " : "") +
                        "DORINFOn.DEF or CHAIN.TXT");
  }
  const Lines lines(path, ReadLines(path));
  switch (format) {
    case Format::kDoorSys: return ReadDoorSys(lines);
    case Format::kDorinfo: return ReadDorinfo(lines, node);
    case Format::kChainTxt: return ReadChainTxt(lines);
    // Only kDoor32Sys gets here, since kUnknown has thrown above. A new format needs its own case,
    // or it would be read as DOOR32.SYS.
    default: return ReadDoor32Sys(lines);
  }
}

std::string PlayerName(const DropFile& drop, bool use_real_name) {
  // Cleaning only decides whether the alias is usable; its result is then dropped.
  if (use_real_name || CleanCallerName(drop.alias).empty()) return drop.realName;
  return drop.alias;
}

}  // namespace door
