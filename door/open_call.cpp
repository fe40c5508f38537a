// Setting up the call: drop file, connection, charset, limits and names.
#include "door/open_call.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>

#include "door/caller_name.h"
#include "door/charset.h"
#include "door/connection_calls.h"
#include "door/drop_file.h"
#include "door/fd_transport.h"
#include "door/raw_terminal.h"
#include "door/revision.h"
#include "door/telnet.h"

namespace door {
namespace {

Charset ConsoleCharset() { return ConsoleTakesUtf8() ? Charset::kUtf8 : Charset::kCp437; }

// Local play: what was asked for, else UTF-8 when the terminal's locale
// says so. A script's pipes get CP437 bytes unless --utf8 is given.
Charset LocalCharset(const Options& options) {
  if (options.ascii) return Charset::kAscii;
  switch (options.charset) {
    case CharsetChoice::kUtf8: return Charset::kUtf8;
    case CharsetChoice::kCp437: return Charset::kCp437;
    case CharsetChoice::kDefault: break;
  }
  return isatty(STDOUT_FILENO) ? ConsoleCharset() : Charset::kCp437;
}

// A caller: CP437 unless UTF-8 was asked for; ASCII for a caller without
// ANSI graphics or when asked.
Charset CallerCharset(const Options& options, bool ansi) {
  if (options.ascii || !ansi) return Charset::kAscii;
  return options.charset == CharsetChoice::kUtf8 ? Charset::kUtf8 : Charset::kCp437;
}

// The board's socket, inherited (TakeInheritedSocket's).
std::unique_ptr<Transport> InheritedSocket(int fd) {
  return std::make_unique<TelnetTransport>(FdTransport::Socket(fd));
}

std::unique_ptr<Transport> ConnectLoopback(int port) {
  std::string error;
  const int fd = ConnectToLoopback(port, error);
  if (fd < 0 && error.rfind("cannot make a socket", 0) == 0) throw SetupError(error, 1);
  if (fd < 0)
    throw SetupError(
        "cannot connect to the board at 127.0.0.1:" + std::to_string(port) + ": " + error, 1);
  return std::make_unique<TelnetTransport>(FdTransport::Socket(fd));
}

void UseStdio(OpenedCall& call, bool keep_signals) {
  call.connection.caller = FdTransport::Stdio(STDIN_FILENO, STDOUT_FILENO);
  call.settings.stderr_shows_screen = StderrIsStdout();
  auto raw = std::make_unique<RawTerminal>();
  if (raw->Enter(STDIN_FILENO, keep_signals)) call.connection.raw_terminal = std::move(raw);
}

void OpenLocal(const Options& options, OpenedCall& call) {
  UseStdio(call, /*keep_signals=*/true);
  call.settings.caller_charset = LocalCharset(options);
  call.settings.keyboard_apart = true;
  call.settings.description = "local";
  if (!options.local_name.empty()) {
    const std::string refusal = CallerNames(ConsoleTextToCp437(options.local_name), call.settings);
    if (call.settings.first_name.empty())
      throw SetupError("the name given with -l has nothing usable in it", 2);
    if (!refusal.empty()) throw SetupError("-l: " + refusal, 2);
  }
  call.settings.ask_name = call.settings.first_name.empty();
}

// Where the drop file's caller is: -P, -H, DOOR32.SYS's socket, or
// standard input and output.
void ReachCaller(const Options& options, const DropFile& drop, OpenedCall& call) {
  std::string& how = call.settings.description;
  if (kHasSockets && options.port != 0) {
    call.connection.caller = ConnectLoopback(options.port);
    how += ", port " + std::to_string(options.port);
  } else if (kHasSockets && options.socket_fd >= 0) {
    const int fd = TakeInheritedSocket(options.socket_fd);
    if (fd < 0)
      throw SetupError("-H " + std::to_string(options.socket_fd) + ": no open socket there", 1);
    call.connection.caller = InheritedSocket(fd);
    how += ", socket " + std::to_string(options.socket_fd);
  } else if (int fd = -1; kHasSockets && drop.commType == 2 && drop.socketHandle >= 0 &&
                          (fd = TakeInheritedSocket(drop.socketHandle)) >= 0) {
    call.connection.caller = InheritedSocket(fd);
    how += ", socket " + std::to_string(drop.socketHandle);
  } else {
    // Also a DOOR32.SYS whose handle this process did not inherit: such
    // boards redirect standard input and output as well.
    if (drop.commType == 2 && drop.socketHandle >= 0)
      call.warning = "socket " + std::to_string(drop.socketHandle) +
                     " from the drop file is not open here; using standard input and output";
    UseStdio(call, /*keep_signals=*/false);
    call.settings.drain_at_close = true;
    how += ", standard I/O";
    return;
  }
  // A remote caller on a socket: the sysop's terminal, when there is one,
  // follows the call.
  if (isatty(STDOUT_FILENO)) {
    call.connection.mirror = OpenConsoleMirror(STDOUT_FILENO);
    call.settings.mirror_charset = ConsoleCharset();
    call.settings.stderr_shows_screen = StderrIsStdout();
  }
}

bool SameNameAnyCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Boards differ in the case they write a drop file's name in ("door32.sys",
// "DOOR32.SYS"): when the path named does not exist, a file of that name in
// another case in the same folder is taken. Only an exact match or a single
// other match is used.
std::string FindDropFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::exists(path, error)) return path;
  const fs::path wanted(path);
  const fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
  std::string found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (!SameNameAnyCase(entry.path().filename().string(), wanted.filename().string())) continue;
    if (!found.empty()) return path;  // two candidates: let the reader say it is missing
    found = (wanted.has_parent_path() ? folder / entry.path().filename()
                                      : entry.path().filename())
                .string();
  }
  return found.empty() ? path : found;
}

// The log's node: a number only where the drop file's content gives one.
// Otherwise the description says what there is, e.g. "CHAIN.TXT, no node
// given" or "DORINFO, node 2 by file name only".
void NodeForLog(const DropFile& drop, CallSettings& settings) {
  settings.description = drop.format;
  switch (drop.nodeFrom) {
    case DropFile::NodeFrom::kContent:
      settings.node = drop.node;
      return;
    case DropFile::NodeFrom::kFileName:
      settings.node.reset();
      settings.description += ", node " + std::to_string(drop.node) + " by file name only";
      return;
    case DropFile::NodeFrom::kNowhere:
      settings.node.reset();
      settings.description += ", no node given";
      return;
  }
}

void OpenDropFile(const Options& options, OpenedCall& call) {
  DropFile drop;
  try {
    drop = ReadDropFile(FindDropFile(options.drop_path), kRevision);
  } catch (const DropFileError& error) {
    throw SetupError(error.what(), 1, SetupError::Cause::kDropFile);
  }
  // The node before the name, so that a refused name is logged on it.
  call.drop_file_read = true;
  NodeForLog(drop, call.settings);
  // A name too long is told to the caller, once the caller is reached.
  call.settings.name_refusal = CallerNames(PlayerName(drop, options.real_name), call.settings);
  if (call.settings.first_name.empty())
    throw SetupError(options.drop_path + ": no usable caller name in the drop file", 1,
                     SetupError::Cause::kDropFile);
  // 0 seconds left is how some boards say "no limit" (a caller out of time
  // never reaches the door).
  if (drop.secondsLeft > 0) call.settings.time_left = std::chrono::seconds(drop.secondsLeft);
  call.settings.caller_charset = CallerCharset(options, drop.ansi);
  ReachCaller(options, drop, call);
}

}  // namespace

std::string CallerNames(const std::string& raw, CallSettings& settings) {
  const std::string name = CleanCallerName(raw);
  auto [first, last] = SplitName(name);
  if (!first.empty()) {
    settings.first_name = first;
    settings.last_name = last;
  }
  return NameRefusal(name);
}

void SetIdleLimit(CallSettings& settings, std::chrono::milliseconds limit) {
  settings.idle_limit = limit;
  settings.idle_warning = std::min<std::chrono::milliseconds>(std::chrono::minutes(1), limit / 2);
}

void OpenCall(const Options& options, OpenedCall& call) {
  SetIdleLimit(call.settings, std::chrono::minutes(options.idle_minutes));
  switch (options.mode) {
    case Mode::kLocal:
      OpenLocal(options, call);
      break;
    case Mode::kDropFile:
      OpenDropFile(options, call);
      break;
    case Mode::kNone:
      throw SetupError("no caller to serve", 2);
  }
}

}  // namespace door
