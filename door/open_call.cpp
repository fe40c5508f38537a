// Setting up the call: connection, charset, limits and names.
#include "door/open_call.h"

#include <unistd.h>

#include <memory>

#include "door/fd_transport.h"
#include "door/raw_terminal.h"

namespace door {
namespace {

Charset ConsoleCharset(const Options& options) {
  if (options.ascii) return Charset::kAscii;
  switch (options.charset) {
    case CharsetChoice::kUtf8: return Charset::kUtf8;
    case CharsetChoice::kCp437: return Charset::kCp437;
    case CharsetChoice::kDefault: break;
  }
  return LocaleIsUtf8() ? Charset::kUtf8 : Charset::kCp437;
}

std::string CharsetWarning(Charset wanted) {
  if (wanted != Charset::kUtf8 || OutputTable(Charset::kUtf8).ok()) return {};
  return "iconv cannot translate CP437 to UTF-8 here; sending CP437";
}

void OpenLocal(const Options& options, OpenedCall& call) {
  call.connection.caller = FdTransport::Stdio(STDIN_FILENO, STDOUT_FILENO);
  auto raw = std::make_unique<RawTerminal>();
  if (raw->Enter(STDIN_FILENO, /*keep_signals=*/true)) call.connection.raw_terminal = std::move(raw);
  call.settings.caller_charset = ConsoleCharset(options);
  call.warning = CharsetWarning(call.settings.caller_charset);
  SplitName(options.local_name, call.settings.first_name, call.settings.last_name);
  call.settings.ask_name = call.settings.first_name.empty();
}

}  // namespace

void SplitName(const std::string& full, std::string& first, std::string& last) {
  const std::size_t begin = full.find_first_not_of(' ');
  first.clear();
  last.clear();
  if (begin == std::string::npos) return;
  const std::size_t end = full.find_last_not_of(' ') + 1;
  const std::size_t blank = full.find(' ', begin);
  if (blank == std::string::npos || blank >= end) {
    first = full.substr(begin, end - begin);
    return;
  }
  first = full.substr(begin, blank - begin);
  const std::size_t rest = full.find_first_not_of(' ', blank);
  last = full.substr(rest, end - rest);
}

void SetIdleLimit(CallSettings& settings, std::chrono::milliseconds limit) {
  settings.idle_limit = limit;
  settings.idle_warning = std::min<std::chrono::milliseconds>(std::chrono::minutes(1), limit / 2);
}

OpenedCall OpenCall(const Options& options) {
  OpenedCall call;
  SetIdleLimit(call.settings, std::chrono::minutes(options.idle_minutes));
  switch (options.mode) {
    case Mode::kLocal:
      OpenLocal(options, call);
      break;
    case Mode::kDropFile:
      throw SetupError("drop files are not read yet", 1);
    case Mode::kNone:
      throw SetupError("no caller to serve", 2);
  }
  return call;
}

}  // namespace door
