// Opening a live call: the command line, the caller's name and the sysop's
// log.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/text.h"
#include "door/command_line.h"
#include "door/live_link.h"
#include "door/open_call.h"
#include "door/revision.h"
#include "door/signals.h"

namespace door {
namespace {

// Thrown out of the lock's countdown when the caller hangs up meanwhile.
struct CallerLeft {};

// The program's file name, as messages name it: without its folder (on
// Windows also one given with '\' or a drive) and without Windows' ".exe",
// so that a message reads the same on every system.
std::string ProgramFile(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) return "tradewyn";
  const std::filesystem::path file = std::filesystem::path(args[0]).filename();
  std::string name = file.string();
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".exe") name = file.stem().string();
  return name.empty() ? "tradewyn" : name;
}

// The call's start line, on the call's node.
void LogStart(DoorLog& log, const CallSettings& settings, const std::string& name) {
  log.SetNode(settings.node);
  log.CallStarted(name, settings.description);
}

}  // namespace

void LiveLink::OpenFromCommandLine() {
  const std::string program = ProgramFile(args_);
  program_ = program;
  std::vector<std::string> rest;
  if (!args_.empty()) rest.assign(args_.begin() + 1, args_.end());
  CommandLine command = ParseCommandLine(rest, kRevision);
  switch (command.action) {
    case CommandLine::Action::kHelp:
      std::fputs(UsageText(program, kRevision).c_str(), stdout);
      std::fflush(stdout);
      throw ProgramEnd{0};
    case CommandLine::Action::kVersion: {
      const std::string name = state.ProgramName.empty() ? program : state.ProgramName;
      std::fputs(VersionText(name, state.ProgramVersion, program, kRevision).c_str(), stdout);
      std::fflush(stdout);
      throw ProgramEnd{0};
    }
    case CommandLine::Action::kError:
      std::fprintf(stderr, "%s: %s (see %s --help)\n", program.c_str(), command.error.c_str(),
                   program.c_str());
      throw ProgramEnd{2};
    case CommandLine::Action::kRun:
      break;
  }
  InstallSignalHandlers();
  log_ = std::make_unique<DoorLog>(state.FilePrefix + "log");
  // A board's call is on a node not known until the drop file says it.
  if (command.options.mode == Mode::kDropFile) log_->SetNode(std::nullopt);
  OpenedCall call;
  try {
    OpenCall(command.options, call);
    log_->SetNode(call.settings.node);
    // Only to the log: standard error may well be the caller's screen.
    if (!call.warning.empty()) log_->Event(call.warning);
    Adopt(call.settings, std::move(call.connection));
  } catch (const SetupError& error) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.what());
    // A call refused once its drop file was read still has its start line.
    if (call.drop_file_read) {
      const CallSettings& found = call.settings;
      const std::string name =
          found.last_name.empty() ? found.first_name : found.first_name + " " + found.last_name;
      LogStart(*log_, found, name.empty() ? "(no name)" : name);
    }
    log_->CallEnded(error.drop_file() ? CallEnd::kRefusedDropFile : CallEnd::kRefused,
                    error.what());
    throw ProgramEnd{error.status()};
  }
}

void LiveLink::DoorOpen() {
  if (opened_) return;
  if (!connection_.caller) OpenFromCommandLine();
  opened_ = true;
  state.LinkReady = 1;
  state.CallerFirstName = settings_.first_name;
  state.CallerLastName = settings_.last_name;
  if (settings_.ask_name) AskName();
  if (state.CallerFirstName.empty()) {
    // The keyboard ended before a name came: there is nobody to log on.
    Render([&](ScreenWriter& w) { w.LineEnd(AfterLineEnd()); });
    Flush();
    WriteConsoleLine(program_ + ": no name given");
    EndBeforeStart({}, DoorLog::EndText(CallEnd::kRefused, "no name given"), 1);
  }
  if (log_) LogStart(*log_, settings_, state.CallerFullName());
  if (!settings_.name_refusal.empty()) {
    const std::string name = base::Cp437ToUtf8(state.CallerFullName());
    EndBeforeStart(settings_.name_refusal,
                   DoorLog::EndText(CallEnd::kRefused, settings_.name_refusal + " (" + name + ")"), 1);
  }
}

void LiveLink::AskName() {
  while (gone_ == GoneReason::kNone && !keyboard_gone_) {
    state.SetColour(kWhite);
    state.OutLine = "Your name: ";
    InputAt(kLocAskName);
    CallSettings names;
    const std::string refusal = CallerNames(state.InputText, names);
    state.InputText.clear();
    if (refusal.empty()) {
      state.CallerFirstName = names.first_name;
      state.CallerLastName = names.last_name;
      return;
    }
    if (!names.first_name.empty()) Notice(refusal);
  }
}

void LiveLink::EndBeforeStart(const std::string& caller_line, const std::string& log_line,
                              int status) {
  if (!caller_line.empty() && gone_ == GoneReason::kNone) Notice(caller_line);
  end_note_ = log_line;
  DoorReturn();
  throw ProgramEnd{status};
}

}  // namespace door
