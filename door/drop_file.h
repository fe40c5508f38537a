// Reading the drop file a board writes for the door.
//
// The board describes the caller in a small text file, one field a line, in
// one of four formats. The format is found from the file name and checked by
// content, so a wrong or damaged file ends the run with one clear line
// instead of a caller with a garbage name or no time.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace door {

// A drop file that is missing, unreadable, of an unknown name or malformed.
// what() is one line naming the file, the line, what was expected and what
// was found, e.g. `door.sys line 19: expected minutes left (a number),
// found "abc"`. It never quotes a field the door does not use (passwords,
// phone numbers), and what it quotes is cut short with control bytes shown
// as '?', so it is safe for the console and the log.
class DropFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DropFile {
  std::string format;    // "DOOR.SYS", "DORINFO", "CHAIN.TXT" or "DOOR32.SYS"
  std::string alias;     // empty when the format has none (DORINFO)
  std::string realName;  // DORINFO: first and last name joined by a blank
  int minutesLeft = 0;   // never negative
  int secondsLeft = 0;   // from the file when it gives seconds, else minutes * 60
  bool ansi = false;     // false: plain ASCII caller
  int node = 0;          // 0 when the format gives none (CHAIN.TXT)
  // Where `node` comes from. DORINFO has it only in the file name, and some
  // boards name every node's file DORINFO1.DEF; CHAIN.TXT has none.
  enum class NodeFrom { kContent, kFileName, kNowhere };
  NodeFrom nodeFrom = NodeFrom::kContent;
  bool local = false;    // the sysop at the console, no caller on a line
  int commType = 0;      // DOOR32.SYS: 0 local, 1 serial, 2 telnet; others: 0 local, 1 remote
  int socketHandle = -1; // DOOR32.SYS comm type 2 with a handle; else -1
};

// Reads the drop file at `path`. The format comes from the file name in any
// case: DOOR.SYS, DORINFOn.DEF (n 1-9 or more digits give the node, a letter
// A-Z nodes 10-35), CHAIN.TXT, and DOOR32.SYS only when `revision` is 6 (in
// revision 5 it is refused with a message to use tradewyn6 or another drop
// file). The content must have at least the format's lines (DOOR.SYS 31, with
// the alias only in the 52-line form; DORINFO 12; CHAIN.TXT 31; DOOR32.SYS
// 11; extra lines are ignored) and numbers where the door reads numbers.
// Lines may end in CR LF, LF or a lone CR, mixed in one file, and carry
// blanks at either end; the content may be upper-cased. Names are returned as found (blanks trimmed): pass the
// chosen one through PlayerName and CleanCallerName before use.
// Throws DropFileError.
DropFile ReadDropFile(const std::string& path, int revision);

// The name the caller plays under: with `use_real_name` the real name; else
// the alias where the format has one and it is not empty once cleaned
// (CleanCallerName), else the real name. Returned raw, not cleaned: the door
// link takes SplitName(CleanCallerName(PlayerName(drop, use_real_name)))
// (caller_name.h) and refuses the call when that name is empty.
std::string PlayerName(const DropFile& drop, bool use_real_name);

}  // namespace door
