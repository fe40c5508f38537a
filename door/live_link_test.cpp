// The door operations over a scripted connection: batching, input, the
// failure protocol when the caller is gone, and the time limits.
#include "door/live_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "tests/support/fake_transport.h"
#include "door/open_call.h"
#include "door/signals.h"

namespace door {

using testing_support::FakeTransport;
namespace {

using namespace std::chrono_literals;

struct Raised {
  int code;
  int location;
  int expected;  // ExpectedError when the hook ran
};

// A link over a fake connection, with a hook that settles failures the
// way the game's handler does: ten skips of 57, then fatal.
class LinkTest : public ::testing::Test {
 protected:
  void Open(CallSettings settings = {}) {
    if (settings.first_name.empty() && !settings.ask_name) settings.first_name = "Jane";
    Connection connection;
    connection.caller = std::make_unique<FakeTransport>(wire_);
    link_ = std::make_unique<LiveLink>(settings, std::move(connection));
    link_->SetFailureHook([this](int code, int location) {
      DoorState& s = link_->state;
      raised_.push_back({code, location, s.ExpectedError});
      if (s.ExpectedError == 57 && s.RetryCount < 10) {
        ++s.RetryCount;
        s.ExpectedError = 1;
        return Resume::AfterStep;
      }
      s.RetryCount = -1;
      link_->DoorClose();
      throw ProgramEnd{1};
    });
    link_->DoorOpen();
  }
  DoorState& state() { return link_->state; }
  void PrintLine(const std::string& text) {
    state().OutLine = text;
    link_->DoorPrintLine();
  }
  std::string Input(const std::string& prompt) {
    state().OutLine = prompt;
    link_->DoorInput();
    return state().InputText;
  }

  FakeTransport::Shared wire_;
  std::unique_ptr<LiveLink> link_;
  std::vector<Raised> raised_;
};

TEST_F(LinkTest, OutputIsBatchedIntoOneWritePerInput) {
  wire_.chunks = {"1\r", "2\r"};
  Open();
  link_->DoorClearScreen();
  for (int i = 0; i < 30; ++i) PrintLine("A line of the screen");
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

TEST_F(LinkTest, TypeAheadIsKeptForLaterInputsAndEchoedThere) {
  wire_.chunks = {"Jane Doe\nbuy\n\n"};
  Open();
  EXPECT_EQ(Input("Name: "), "Jane Doe");
  EXPECT_EQ(Input("Do: "), "buy");
  EXPECT_EQ(Input("Press: "), "");
  link_->DoorClose();
  EXPECT_EQ(wire_.Written(), "\x1b[0;37mName: Jane Doe\r\nDo: buy\r\nPress: \r\n");
}

TEST_F(LinkTest, LargeOutputIsFlushedBeforeTheBufferGrowsWithoutEnd) {
  Open();
  const std::string line(79, 'x');
  for (int i = 0; i < 1000; ++i) PrintLine(line);
  EXPECT_GE(wire_.writes.size(), 4u);
  for (const std::string& w : wire_.writes) EXPECT_LE(w.size(), LiveLink::kFlushAt + 100);
}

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
  EXPECT_EQ(state().LinkReady, 0);
}

TEST_F(LinkTest, GoneCallerFailsEveryStepAtOnceUntilFatal) {
  Open();
  EXPECT_EQ(Input("x: "), "");
  const int reads = wire_.reads;
  const std::size_t writes = wire_.writes.size();
  int steps = 0;
  try {
    for (;; ++steps) {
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
  InstallSignalHandlers();
  raise(SIGHUP);
  EXPECT_EQ(Input("x: "), "");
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
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 1500ms);
  EXPECT_EQ(link_->gone_reason(), GoneReason::kIdle);
  const std::string out = wire_.Written();
  const std::size_t warning = out.find("Are you still there?");
  ASSERT_NE(warning, std::string::npos) << out;
  EXPECT_NE(out.find("Choice: ", warning), std::string::npos);  // prompt drawn again
  EXPECT_NE(out.find("the call ends here"), std::string::npos);
}

TEST_F(LinkTest, KeysKeepTheIdleCallerIn) {
  wire_.closed_after = false;
  CallSettings settings;
  SetIdleLimit(settings, 200ms);
  Open(settings);
  wire_.chunks = {"a", "b", "\r"};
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
  wire_.chunks = {"\r", "   \r", "  Jane   van Doe \r"};
  CallSettings settings;
  settings.ask_name = true;
  Open(settings);
  EXPECT_EQ(state().CallerFirstName, "Jane");
  EXPECT_EQ(state().CallerLastName, "van Doe");
  EXPECT_EQ(state().InputText, "");
  link_->DoorClose();
  const std::string out = wire_.Written();
  int asked = 0;
  for (std::size_t at = out.find("Your name: "); at != std::string::npos;
       at = out.find("Your name: ", at + 1))
    ++asked;
  EXPECT_EQ(asked, 3);
}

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
  console_wire.fail_writes = true;  // the sysop closed the console: the call goes on
  link.state.OutLine = "after";
  link.DoorPrintLine();
  link.DoorClose();
  EXPECT_EQ(caller_wire.Written(), "\x1b[0;37m\xc4\xc4 Menu\r\nChoice: ok\r\nafter\r\n");
  EXPECT_EQ(console_wire.Written(), "\x1b[0;37m── Menu\r\nChoice: ");  // then it failed
  EXPECT_EQ(link.gone_reason(), GoneReason::kNone);
}

TEST_F(LinkTest, KeyboardEndingBeforeANameEndsTheRun) {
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
  EXPECT_EQ(wire_.writes.size(), 1u);
  EXPECT_EQ(wire_.closes, 1);
  EXPECT_EQ(state().LinkReady, 0);
}

}  // namespace
}  // namespace door
