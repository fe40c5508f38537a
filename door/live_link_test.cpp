// The door operations over a scripted connection: batching, input, the
// failure protocol when the caller is gone, and the time limits.
#include "door/live_link.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_transport.h"
#include "door/caller_name.h"
#include "door/open_call.h"
#include "door/signals.h"

namespace door {

using testing_support::FakeTransport;
namespace {

using namespace std::chrono_literals;

// One entry for each run of the failure hook, in order. The expected value is copied before the
// hook's skip branch overwrites ExpectedError with 1, so a test can tell that the link had
// announced the failure beforehand.
struct Raised {
  int code;
  int location;
  int expected;  // ExpectedError when the hook ran
};

// The screen's lines without colour codes.
std::vector<std::string> VisibleLines(const std::string& out) {
  // Starts with one empty line so that back() is valid from the first character on. Text that ends
  // in a line end leaves an empty last entry: "a\r\n" gives {"a", ""}.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The inner loop stops on the sequence's final letter and the outer ++i steps over it: in
    // "\x1b[0;37mName" it stops at the m and the next character kept is N. Only m, H and J end a
    // sequence here; one with another final letter would swallow the text after it. An unfinished
    // sequence runs to the end of the output.
    if (out[i] == '\x1b') {
      while (i < out.size() && out[i] != 'm' && out[i] != 'H' && out[i] != 'J') ++i;
    } else if (out.compare(i, 2, "\r\n") == 0) {
      // Only the pair ends a line; a lone "\r" or "\n" is kept as an ordinary character.
      lines.emplace_back();
      ++i;
    } else {
      lines.back() += out[i];
    }
  }
  return lines;
}

// A line of exactly 80 fails, since the limit is 79. The count is in bytes after the colour codes
// are dropped, so a UTF-8 character counts more than once.
void ExpectLinesFit80Columns(const std::string& out) {
  for (const std::string& line : VisibleLines(out)) EXPECT_LE(line.size(), 79u) << line;
}

// A link over a fake connection, with a hook that settles failures the
// way the game's handler does: ten skips of 57, then fatal, which tells
// the link and prints the three failure lines.
class LinkTest : public ::testing::Test {
 protected:
  void OpenTimed(std::chrono::milliseconds time_left, std::chrono::milliseconds first,
                 std::chrono::milliseconds last);
  // The link is handed a connection, so DoorOpen does not turn to the command line. The log and
  // the hook must be in place before DoorOpen: it writes the start line, and with ask_name it
  // already reads input, which can fail and reach the hook.
  void Open(CallSettings settings = {}, bool with_log = false) {
    // With no first name DoorOpen ends the run with status 1, so tests that don't care about the
    // name get one. A test that sets ask_name keeps it empty.
    if (settings.first_name.empty() && !settings.ask_name) settings.first_name = "Jane";
    Connection connection;
    connection.caller = std::make_unique<FakeTransport>(wire_);
    link_ = std::make_unique<LiveLink>(settings, std::move(connection));
    if (with_log) {
      // The process id keeps test programs that run side by side off each other's log. Any file
      // left under that name is removed, because the tests count the events.
      log_path_ = testing::TempDir() + "twy-link-" + std::to_string(getpid()) + ".log";
      std::remove(log_path_.c_str());
      link_->SetLog(std::make_unique<DoorLog>(log_path_));
    }
    link_->SetFailureHook([this](int code, int location) {
      DoorState& s = link_->state;
      raised_.push_back({code, location, s.ExpectedError});
      // With RetryCount running from 0 to 9 this skips ten failures; the eleventh falls through to
      // EndRun. A failure that was not announced as 57 is fatal the first time.
      if (s.ExpectedError == 57 && s.RetryCount < 10) {
        ++s.RetryCount;
        s.ExpectedError = 1;
        return Resume::AfterStep;
      }
      EndRun(code, location, "");
    });
    link_->DoorOpen();
  }
  // NoteFailure comes before the printing because the link treats the lines after it differently:
  // depending on the call, they also go to standard error, go there alone, or are dropped. The
  // closing throw is what stands for the end of the program, so callers must expect ProgramEnd.
  [[noreturn]] void EndRun(int code, int location, const std::string& detail) {
    link_->NoteFailure(code, location, detail);
    PrintLine(code == 57 ? "Comm Port I/O Error" : detail);
    PrintLine("Please notify SysOp: Pgm failure in Main Module of Tradewyn");
    PrintLine("Error # " + std::to_string(code) + "in line " + std::to_string(location));
    PrintLine("Recording changes...");
    state().RetryCount = -1;
    link_->DoorClose();
    throw ProgramEnd{1};
  }
  // Plays the game's part until the failure protocol ends the run.
  void PlayUntilTheEnd() {
    try {
      // On a caller who is gone the eleventh input throws. The bound of 20 only keeps a link that
      // never fails from looping forever.
      for (int i = 0; i < 20; ++i) Input("again: ");
    } catch (const ProgramEnd&) {
    }
  }
  // The log's end lines (the text after "pid P: ").
  std::vector<std::string> LogEvents() {
    std::vector<std::string> events;
    std::ifstream in(log_path_);
    // Cuts at the first ": " only, so a colon inside the event stays: "call end: idle for 1
    // second" comes back whole.
    for (std::string line; std::getline(in, line);) events.push_back(line.substr(line.find(": ") + 2));
    // Reading uses the log up: a second call for the same opening would give no events, so tests
    // that need several checks keep the result.
    std::remove(log_path_.c_str());
    return events;
  }
  DoorState& state() { return link_->state; }
  void PrintLine(const std::string& text) {
    state().OutLine = text;
    link_->DoorPrintLine();
  }
  // An empty result can mean a bare Enter or a failed input that the hook skipped; raised_ and
  // gone_reason() tell the two apart.
  std::string Input(const std::string& prompt) {
    state().OutLine = prompt;
    link_->DoorInput();
    return state().InputText;
  }

  // Declared before link_ and so destroyed after it, because the link's FakeTransport works on
  // this very object. Tests change it and read it while the link is open.
  FakeTransport::Shared wire_;
  std::unique_ptr<LiveLink> link_;
  std::vector<Raised> raised_;
  std::string log_path_;
};

// ReadLine flushes just before it waits for the caller, so one write carries everything printed
// since the previous input. The echo of the typed line stays in the buffer and goes out with the
// next prompt.
TEST_F(LinkTest, OutputIsBatchedIntoOneWritePerInput) {
  wire_.chunks = {"1\r", "2\r"};
  Open();
  link_->DoorClearScreen();
  for (int i = 0; i < 30; ++i) PrintLine("A line of the screen");
  // Thirty short lines stay below the size that forces a flush, and no input has asked for one
  // yet.
  EXPECT_TRUE(wire_.writes.empty());
  EXPECT_EQ(Input("Choice: "), "1");
  EXPECT_EQ(wire_.writes.size(), 1u);  // the screen and the prompt together
  PrintLine("more");
  EXPECT_EQ(Input("Again: "), "2");
  link_->DoorClose();
  // screen+prompt, echo "1"+line+prompt, echo "2"+line at close
  EXPECT_EQ(wire_.writes.size(), 3u);
  EXPECT_EQ(wire_.writes.back(), "2\r\n");
}

// All three lines come in one read. ConsumePending cuts off what it used up to the line end, and
// the next ReadLine takes the rest before it reads again. Each echo therefore follows its own
// prompt, not the first one.
TEST_F(LinkTest, TypeAheadIsKeptForLaterInputsAndEchoedThere) {
  wire_.chunks = {"Jane Doe\nbuy\n\n"};
  Open();
  EXPECT_EQ(Input("Name: "), "Jane Doe");
  EXPECT_EQ(Input("Do: "), "buy");
  EXPECT_EQ(Input("Press: "), "");
  link_->DoorClose();
  EXPECT_EQ(wire_.Written(), "\x1b[0;37mName: Jane Doe\r\nDo: buy\r\nPress: \r\n");
}

// The Enter that cuts a UTF-8 sequence short still ends the line; the
// broken sequence is one "?", echoed.
TEST_F(LinkTest, TypedUtf8CutShortIsOneQuestionMarkAndTheLineStillEnds) {
  // The byte \xc3 opens a sequence and yields nothing until "\r" cuts it short; that one byte then
  // gives "?" and the Enter. In the second line the blank after \xe9 does the same and gives "?"
  // and a blank, so no typed character is lost.
  wire_.chunks = {"Caf\xc3\r", "Ren\xe9 Smith\r"};
  CallSettings settings;
  settings.caller_charset = Charset::kUtf8;
  Open(settings);
  EXPECT_EQ(Input("Name: "), "Caf?");
  EXPECT_EQ(Input("Name: "), "Ren? Smith");
  link_->DoorClose();
  EXPECT_EQ(wire_.Written(), "\x1b[0;37mName: Caf?\r\nName: Ren? Smith\r\n");
}

// A thousand lines of 79 characters and a line end make 81,000 bytes with no input to flush them.
TEST_F(LinkTest, LargeOutputIsFlushedBeforeTheBufferGrowsWithoutEnd) {
  Open();
  const std::string line(79, 'x');
  for (int i = 0; i < 1000; ++i) PrintLine(line);
  EXPECT_GE(wire_.writes.size(), 4u);
  // The buffer may pass the mark by the line that crosses it. That line is 81 bytes, and the
  // allowance of 100 leaves room for a colour code.
  for (const std::string& w : wire_.writes) EXPECT_LE(w.size(), LiveLink::kFlushAt + 100);
}

// The end of a line resets the background and the bright flag but leaves the text colour at 1. The
// caller's Enter ends a line too, so the same reset is expected after Input.
TEST_F(LinkTest, ColourStateLastsToTheEndOfTheLine) {
  wire_.chunks = {"ok\r"};
  Open();
  state().SetTitleColours();
  state().BrightFlag = 1;
  PrintLine("Title");
  EXPECT_EQ(state().BackColour, 0);
  EXPECT_EQ(state().BrightFlag, 0);
  EXPECT_EQ(state().TextColour, 1);
  state().SetColour(3);
  Input("Cyan: ");
  EXPECT_EQ(state().BrightFlag, 0);
}

// DoorHighlightKeys has to come before the print it applies to. The A turns bright white while its
// brackets stay blue; "[B]" is printed with no colour code, since the colour in force is already
// the right one.
TEST_F(LinkTest, HighlightAppliesToTheNextPrintOnly) {
  Open();
  state().SetColour(1);
  state().OutLine = "[A]";
  link_->DoorHighlightKeys();
  link_->DoorPrint();
  PrintLine("[B]");
  link_->DoorClose();
  EXPECT_EQ(wire_.Written(), "\x1b[0;34m[\x1b[1;37mA\x1b[0;34m][B]\r\n");
  EXPECT_TRUE(state().OutLine.empty());
}

// The fake connection closes once its chunks are read, unless closed_after is false. The
// unfinished "par" is dropped, not returned as a short line.
TEST_F(LinkTest, EndOfInputRaises57AnnouncedAndClearedAfter) {
  wire_.chunks = {"par"};
  Open();
  EXPECT_EQ(Input("Name: "), "");
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0].code, 57);
  EXPECT_EQ(raised_[0].location, kLocInput);
  EXPECT_EQ(raised_[0].expected, 57);
  EXPECT_EQ(state().ExpectedError, 0);
  EXPECT_EQ(link_->gone_reason(), GoneReason::kHungUp);
  EXPECT_EQ(state().LinkReady, 1);  // the failure lines still come to the link
}

TEST_F(LinkTest, GoneCallerFailsEveryStepAtOnceUntilFatal) {
  Open();
  EXPECT_EQ(Input("x: "), "");
  // Taken after the first failure, so the checks at the end show that no later step touched the
  // connection again.
  const int reads = wire_.reads;
  const std::size_t writes = wire_.writes.size();
  int steps = 0;
  try {
    for (;; ++steps) {
      // Even steps read and odd steps print. The failure before the loop is the first skip and
      // steps 0 to 8 are the other nine, so step 9, a print, is the fatal one; hence the location
      // checked below.
      if (steps % 2) PrintLine("screen");
      else Input("again: ");
    }
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
  EXPECT_EQ(steps, 9);  // nine more skips: the eleventh failure is fatal
  EXPECT_EQ(raised_.size(), 11u);
  EXPECT_EQ(raised_.back().location, kLocPrintLine);
  EXPECT_EQ(wire_.reads, reads);
  EXPECT_EQ(wire_.writes.size(), writes);
}

// The prompt is flushed before the first read, so the failed write is noticed first and the reason
// is not a hang-up.
TEST_F(LinkTest, FailedWriteMeansTheCallerIsGone) {
  Open();
  wire_.fail_writes = true;
  EXPECT_EQ(Input("x: "), "");
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(link_->gone_reason(), GoneReason::kWriteFailed);
}

TEST_F(LinkTest, HangupSignalEndsTheCall) {
  wire_.closed_after = false;
  Open();
  // Must come before raise(): the default action of SIGHUP would end the test program.
  InstallSignalHandlers();
  raise(SIGHUP);
  EXPECT_EQ(Input("x: "), "");
  // The signal's mark belongs to the whole process, not to the link; left set, it would end the
  // calls of later tests.
  ClearHangup();
  EXPECT_EQ(link_->gone_reason(), GoneReason::kSignal);
  EXPECT_EQ(raised_.size(), 1u);
}

TEST_F(LinkTest, IdleCallerIsWarnedThenLetGo) {
  wire_.closed_after = false;
  CallSettings settings;
  SetIdleLimit(settings, 300ms);
  Open(settings);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Input("Choice: "), "");
  const auto took = std::chrono::steady_clock::now() - start;
  // Holds because ReadLine restarts the idle clock when the input begins, which is after start was
  // taken.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 1500ms);
  EXPECT_EQ(link_->gone_reason(), GoneReason::kIdle);
  const std::string out = wire_.Written();
  const std::size_t warning = out.find("Are you still there?");
  ASSERT_NE(warning, std::string::npos) << out;
  // The search begins at the warning, so the prompt printed before it does not count.
  EXPECT_NE(out.find("Choice: ", warning), std::string::npos);  // prompt drawn again
  EXPECT_NE(out.find("the call ends here"), std::string::npos);
}

TEST_F(LinkTest, KeysKeepTheIdleCallerIn) {
  wire_.closed_after = false;
  CallSettings settings;
  SetIdleLimit(settings, 200ms);
  Open(settings);
  wire_.chunks = {"a", "b", "\r"};
  // Each byte other than NUL restarts the idle clock, and the Enter ends the input before the
  // limit can.
  EXPECT_EQ(Input("Choice: "), "ab");
  EXPECT_EQ(link_->gone_reason(), GoneReason::kNone);
}

TEST_F(LinkTest, TimeLeftRunsOutAtTheNextInput) {
  wire_.closed_after = false;
  CallSettings settings;
  settings.time_left = 100ms;
  Open(settings);
  EXPECT_EQ(Input("Choice: "), "");
  EXPECT_EQ(link_->gone_reason(), GoneReason::kTimeUp);
  EXPECT_NE(wire_.Written().find("Your time is up"), std::string::npos);
}

TEST_F(LinkTest, LocalNameIsAskedUntilGiven) {
  // Four answers: empty, only blanks, one character too long, and a good one. AskName shows the
  // refusal only when a first name was found, so the first two just bring the question back.
  wire_.chunks = {"\r", "   \r", std::string(kMaxCallerNameLength + 1, 'x') + "\r",
                  "  Jane   van Doe \r"};
  CallSettings settings;
  settings.ask_name = true;
  Open(settings);
  EXPECT_EQ(state().CallerFirstName, "Jane");
  // The outer blanks are dropped and the name is split at the first blank inside. Of the three
  // blanks after "Jane" one is the separator, and two stay in front of "van Doe".
  EXPECT_EQ(state().CallerLastName, "  van Doe");  // blanks inside as typed
  EXPECT_EQ(state().InputText, "");
  link_->DoorClose();
  const std::string out = wire_.Written();
  int asked = 0;
  for (std::size_t at = out.find("Your name: "); at != std::string::npos;
       at = out.find("Your name: ", at + 1))
    ++asked;
  EXPECT_EQ(asked, 4);
  EXPECT_NE(out.find("Your name is too long for Tradewyn: 41 characters, 40 at most."),
            std::string::npos);
}

// With keyboard_apart the end of input marks only the keyboard as gone. Inputs fail from then on,
// but output still works, so the print below reaches the screen and raises nothing.
TEST_F(LinkTest, LocalKeyboardEndingLeavesTheScreenForTheFailureLines) {
  wire_.chunks = {"1\n"};
  CallSettings settings;
  settings.keyboard_apart = true;
  Open(settings);
  EXPECT_EQ(Input("a: "), "1");
  EXPECT_EQ(Input("b: "), "");  // the script ended
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(state().LinkReady, 1);
  EXPECT_EQ(Input("c: "), "");  // fails at once
  EXPECT_EQ(raised_.size(), 2u);
  PrintLine("Comm Port I/O Error");
  link_->DoorClose();
  EXPECT_NE(wire_.Written().find("Comm Port I/O Error"), std::string::npos);
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A call with its time left and the two warnings' moments, on a
// connection that stays open.
void LinkTest::OpenTimed(std::chrono::milliseconds time_left, std::chrono::milliseconds first,
                         std::chrono::milliseconds last) {
  // Without this the connection would close at the first read and the call would end as a hang-up
  // before any timer was due.
  wire_.closed_after = false;
  CallSettings settings;
  settings.time_left = time_left;
  settings.first_time_warning = first;
  settings.last_time_warning = last;
  Open(settings);
}

TEST_F(LinkTest, TimeLeftIsWarnedTwiceBeforeItRunsOut) {
  EXPECT_EQ(CallSettings{}.first_time_warning, std::chrono::minutes(2));
  EXPECT_EQ(CallSettings{}.last_time_warning, std::chrono::minutes(1));
  // A second between the moments, so that a loaded machine cannot wake so
  // late that the first warning's moment is gone with the second's.
  // The call's time runs from its opening, so the wait is timed from there.
  const auto start = std::chrono::steady_clock::now();
  // Warnings fall due at 1 s (3000 - 2000) and 2 s (3000 - 1000) after opening, and the call ends
  // at 3 s.
  OpenTimed(3000ms, 2000ms, 1000ms);
  EXPECT_EQ(Input("Choice: "), "");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3000ms);
  const std::string out = wire_.Written();
  EXPECT_EQ(Count(out, "left in this call."), 2u) << out;
  EXPECT_EQ(Count(out, "Choice: "), 3u);  // the prompt drawn again after each
  EXPECT_GT(out.find("Your time is up"), out.rfind("left in this call."));
  ExpectLinesFit80Columns(out);
}

TEST_F(LinkTest, WarningWhoseMomentHasPassedAtTheStartIsNotGiven) {
  // The first warning would have been due 100 ms before the call began (500 - 600), so it must
  // count as given from the start. Only the second, due at 200 ms, is shown.
  OpenTimed(500ms, 600ms, 300ms);
  Input("Choice: ");
  EXPECT_EQ(Count(wire_.Written(), "left in this call."), 1u) << wire_.Written();
}

// set_up runs before the link is opened and must not be null; play runs on the open link before
// the first input and may be null. Plain function pointers suffice because the lambdas capture
// nothing.
struct EndCase {
  const char* what;
  void (*set_up)(CallSettings&, FakeTransport::Shared&);
  void (*play)(LiveLink&);
  const char* log_line;
  const char* last_words;  // the caller's last line, or "" for none
};

// Each end gives one line in the log, and after the goodbye the caller and
// the console get nothing: no failure lines, no "Recording changes...".
TEST_F(LinkTest, EachOrdinaryEndIsOneCalmLogLine) {
  auto no_set_up = [](CallSettings&, FakeTransport::Shared&) {};
  const EndCase cases[] = {
      {"caller hangs up", no_set_up, nullptr, "call end: hung up", ""},
      {"idle",
       [](CallSettings& s, FakeTransport::Shared& w) {
         w.closed_after = false;
         SetIdleLimit(s, 1s);
       },
       nullptr, "call end: idle for 1 second", "No key for too long: the call ends here. Goodbye!"},
      {"time used up",
       [](CallSettings& s, FakeTransport::Shared& w) {
         w.closed_after = false;
         s.time_left = 100ms;
       },
       nullptr, "call end: time used up", "Your time is up for this call. Goodbye!"},
      {"connection fails",
       [](CallSettings&, FakeTransport::Shared& w) { w.fail_writes = true; }, nullptr,
       "call end: hung up: the connection failed", ""},
      {"SIGHUP",
       [](CallSettings&, FakeTransport::Shared& w) { w.closed_after = false; },
       [](LiveLink&) {
         InstallSignalHandlers();
         // Clears any earlier mark first, so that the reason logged comes from the signal raised
         // next.
         ClearHangup();
         raise(SIGHUP);
       },
       "call end: hung up: the line dropped (SIGHUP)", ""},
      {"SIGTERM",
       [](CallSettings&, FakeTransport::Shared& w) { w.closed_after = false; },
       [](LiveLink&) {
         InstallSignalHandlers();
         ClearHangup();
         raise(SIGTERM);
       },
       "call end: hung up: the board ended the door (SIGTERM)", ""},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    wire_ = FakeTransport::Shared{};
    raised_.clear();
    CallSettings settings;
    c.set_up(settings, wire_);
    testing::internal::CaptureStderr();
    Open(settings, /*with_log=*/true);
    if (c.play) c.play(*link_);
    PlayUntilTheEnd();
    // Without this the mark left by a signal case would end the next case's call at once.
    ClearHangup();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::vector<std::string> events = LogEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "call start: Jane");
    EXPECT_EQ(events[1], c.log_line);
    const std::vector<std::string> lines = VisibleLines(wire_.Written());
    // The last line's own line end leaves an empty entry behind it, so the last words stand one
    // before the end.
    const std::string last = lines.size() >= 2 ? lines[lines.size() - 2] : "";
    if (*c.last_words) {
      EXPECT_EQ(last, c.last_words);
      EXPECT_EQ(lines.back(), "");
    }
    EXPECT_EQ(wire_.Written().find("Recording changes"), std::string::npos);
    EXPECT_EQ(wire_.Written().find("Error #"), std::string::npos);
  }
}

TEST_F(LinkTest, EndsTheGameDecidesAreLoggedInItsWords) {
  Open({}, /*with_log=*/true);
  link_->DoorClose();
  EXPECT_EQ(LogEvents().back(), "call end: left normally");

  // A new link and a fresh log; LogEvents above removed the first one. This time the note given by
  // NoteCallEnd takes the place of "left normally".
  Open({}, /*with_log=*/true);
  PrintLine("No room currently available in the game--consult sysop");
  link_->NoteCallEnd("call end: game full, no room for a new player");
  link_->LeaveDoor();
  const std::vector<std::string> events = LogEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], "call end: game full, no room for a new player");
}

// The lines go to standard error too (a board may copy it into its own
// log), unless standard error is the very screen they reach already.
TEST_F(LinkTest, RealFailureIsOneLogLineAndItsLinesReachTheCallerAndStandardError) {
  for (const bool stderr_shows_screen : {false, true}) {
    SCOPED_TRACE(stderr_shows_screen ? "standard error is the screen" : "standard error apart");
    wire_ = {};
    CallSettings settings;
    settings.stderr_shows_screen = stderr_shows_screen;
    Open(settings, /*with_log=*/true);
    testing::internal::CaptureStderr();
    PrintLine("Before the failure");  // the caller's alone
    // EndRun is called directly, not through the hook. For a code other than 57 the detail is the
    // first line printed.
    EXPECT_THROW(EndRun(62, 1030, "trduser.dat ends before its 3rd player"), ProgramEnd);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              stderr_shows_screen ? ""
                                  : "trduser.dat ends before its 3rd player\n"
                                    "Please notify SysOp: Pgm failure in Main Module of Tradewyn\n"
                                    "Error # 62in line 1030\n"
                                    "Recording changes...\n");
    const std::vector<std::string> events = LogEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], "call end: failure code 62 at location 1030: trduser.dat ends before its 3rd player");
    const std::string out = wire_.Written();
    EXPECT_NE(out.find("Please notify SysOp"), std::string::npos);
    EXPECT_NE(out.find("Error # 62in line 1030\r\n"), std::string::npos);
  }
}

// Unlike the 57 that follows a hang-up, which prints nothing, a different failure still has its
// lines shown, on standard error alone. In the log it takes the place of the hang-up as the reason
// for the end.
TEST_F(LinkTest, FailureAfterTheCallerLeftGoesToTheConsoleOneLineEach) {
  Open({}, /*with_log=*/true);
  EXPECT_EQ(Input("x: "), "");  // the caller is gone
  const std::size_t writes = wire_.writes.size();
  testing::internal::CaptureStderr();
  EXPECT_THROW(EndRun(65, 1030, "trduser.dat holds a bad count"), ProgramEnd);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "trduser.dat holds a bad count\n"
            "Please notify SysOp: Pgm failure in Main Module of Tradewyn\n"
            "Error # 65in line 1030\n"
            "Recording changes...\n");
  EXPECT_EQ(wire_.writes.size(), writes);
  EXPECT_EQ(LogEvents().back(), "call end: failure code 65 at location 1030: trduser.dat holds a bad count");
}

TEST_F(LinkTest, NameTooLongForTheScreensIsRefusedWithALine) {
  CallSettings settings;
  // CallerNames fills in the names even when it refuses them, which gives the log a name for its
  // start line. Forty letters, a blank and "Doe" make the 44 characters named in the message.
  settings.name_refusal = CallerNames(std::string(kMaxCallerNameLength, 'J') + " Doe", settings);
  ASSERT_FALSE(settings.name_refusal.empty());
  EXPECT_THROW(Open(settings, /*with_log=*/true), ProgramEnd);
  const std::string out = wire_.Written();
  EXPECT_NE(out.find("Your name is too long for Tradewyn: 44 characters, 40 at most."),
            std::string::npos) << out;
  ExpectLinesFit80Columns(out);
  // The call started (its drop file named the caller), then was refused.
  const std::vector<std::string> events = LogEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "call start: " + std::string(kMaxCallerNameLength, 'J') + " Doe");
  EXPECT_EQ(events[1].rfind("call end: refused: Your name is too long", 0), 0u) << events[1];
  // The refusal goes through DoorReturn before ProgramEnd is thrown, so the connection is closed
  // once although Open never finished.
  EXPECT_EQ(wire_.closes, 1);
}

// Builds the link by hand because the fixture's Open gives it no mirror. No failure hook is set,
// as a lost console must not raise a failure.
TEST(LiveLinkMirror, ConsoleFollowsTheCallInItsOwnCharset) {
  FakeTransport::Shared caller_wire, console_wire;
  caller_wire.chunks = {"ok\r"};
  Connection connection;
  connection.caller = std::make_unique<FakeTransport>(caller_wire);
  connection.mirror = std::make_unique<FakeTransport>(console_wire);
  CallSettings settings;
  settings.first_name = "Jane";
  settings.mirror_charset = Charset::kUtf8;
  LiveLink link(settings, std::move(connection));
  link.DoorOpen();
  link.state.OutLine = "\xc4\xc4 Menu";
  link.DoorPrintLine();
  link.state.OutLine = "Choice: ";
  link.DoorInput();
  // The echo of "ok" is still in the buffer at this point, so the console misses it along with
  // "after", while the caller gets both.
  console_wire.fail_writes = true;  // the sysop closed the console: the call goes on
  link.state.OutLine = "after";
  link.DoorPrintLine();
  link.DoorClose();
  EXPECT_EQ(caller_wire.Written(), "\x1b[0;37m\xc4\xc4 Menu\r\nChoice: ok\r\nafter\r\n");
  EXPECT_EQ(console_wire.Written(), "\x1b[0;37m── Menu\r\nChoice: ");  // then it failed
  EXPECT_EQ(link.gone_reason(), GoneReason::kNone);
}

TEST_F(LinkTest, KeyboardEndingBeforeANameEndsTheRun) {
  // The empty answer brings the question back, and the second read finds the input at its end.
  // AskName then stops without a name, and DoorOpen ends the run.
  wire_.chunks = {"\r"};
  CallSettings settings;
  settings.ask_name = true;
  settings.keyboard_apart = true;
  EXPECT_THROW(Open(settings), ProgramEnd);
  EXPECT_EQ(wire_.closes, 1);
}

TEST_F(LinkTest, CloseAndReturnAreSafeTwice) {
  Open();
  PrintLine("bye");
  link_->DoorClose();
  link_->DoorClose();
  link_->DoorReturn();
  link_->DoorReturn();
  // The first close flushes "bye"; the three calls after it must neither write nor close again.
  EXPECT_EQ(wire_.writes.size(), 1u);
  EXPECT_EQ(wire_.closes, 1);
  EXPECT_EQ(state().LinkReady, 0);
}

}  // namespace
}  // namespace door
