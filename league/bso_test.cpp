// The outbound's names, its flow files and busy flags, as mailers keep them.
#include "league/bso.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "league/mailer_path.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using league::FtnNode;

// Gives the bytes as they stand, so "\r\n" and "\n" can be told apart. A file that isn't there
// reads as "", which is why the tests ask fs::exists when absence matters.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// text is on disk before the next call reads it.
void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A path as the flow file names it: the system's own form.
std::string M(const std::string& path) { return league::MailerPath(path); }

// A refused address is recorded as a failure, and the test goes on with the all-zero node:
// ASSERT_TRUE can't be used in a function that returns a value.
FtnNode Node(const std::string& address) {
  const auto node = league::ParseFtnAddress(address);
  EXPECT_TRUE(node) << address;
  return node.value_or(FtnNode{});
}

// The base is net and node as four hex digits each: 234 is 00ea and 5 is 0005. A zone other than
// the default adds its three hex digits to the folder, so zone 21 gives ".015".
TEST(Bso, AddressesTakeTheirPlacesInTheOutbound) {
  struct Case {
    const char* address;
    int default_zone;
    const char* folder;
    const char* base;
  } cases[] = {
      {"1:1/100", 1, "/ob", "00010064"},
      {"1:234/5", 1, "/ob", "00ea0005"},
      {"2:5020/999", 1, "/ob.002", "139c03e7"},
      {"21:1/100", 2, "/ob.015", "00010064"},
      {"4095:65535/65535", 1, "/ob.fff", "ffffffff"},  // the largest address
      {"1:40000/6", 1, "/ob", "9c400006"},
      {"1:1/100.7", 1, "/ob/00010064.pnt", "00000007"},
      {"3:1/100.65535", 1, "/ob.003/00010064.pnt", "0000ffff"},
      {"1:0/0", 1, "/ob", "00000000"},
      {"1:1/100.0", 1, "/ob", "00010064"},  // point 0 is the node itself
  };
  for (const Case& c : cases) {
    // The slash at the end has to go before a zone is added, or zone 2 would land in "/ob/.002".
    const league::NodeFiles files = league::NodeFilesOf("/ob/", c.default_zone, Node(c.address));
    EXPECT_EQ(files.folder, c.folder) << c.address;
    EXPECT_EQ(files.base, c.base) << c.address;
  }
  EXPECT_EQ(league::NodeFilesOf("/ob", 1, Node("1:1/100")).Flow(), "/ob/00010064.flo");
  EXPECT_EQ(league::NodeFilesOf("/ob", 1, Node("1:1/100.2")).Busy(),
            "/ob/00010064.pnt/00000002.bsy");
}

TEST(Bso, PendingLinesAreThoseNotMarkedSent) {
  // The marks '^', '#' and '-' are cut off and a line with no mark is taken whole, while '~', '!'
  // and empty lines are passed over. The last line counts without its line end, and no '\r' may
  // stay on a path.
  EXPECT_EQ(league::PendingFlowPaths("^/a/one.twy\r\n~/a/sent.twy\r\n#/a/log\n/a/keep\n"
                                     "\n!/a/skip\n-/a/del\n^/a/last"),
            (std::vector<std::string>{"/a/one.twy", "/a/log", "/a/keep", "/a/del", "/a/last"}));
  EXPECT_TRUE(league::PendingFlowPaths("").empty());
  // A mark with no path after it asks for nothing.
  EXPECT_TRUE(league::PendingFlowPaths("~/a/x\n^\n").empty());
}

struct BsoFolder : ::testing::Test {
  testing_support::TempDir dir;
  // One level below the temporary folder, so that "out.002" and the missing "typo" beside it stay
  // inside it too.
  std::string Out() const { return dir.path().string() + "/out"; }
  void SetUp() override { fs::create_directory(Out()); }
  // Short enough that a test which waits in vain costs about 0.3 s. The stale age keeps its
  // default.
  league::BusyRules Quick() const {
    league::BusyRules rules;
    rules.wait = 300ms;
    rules.poll = 20ms;
    return rules;
  }
};

TEST_F(BsoFolder, QueuingAppendsWholeLinesOnceEachAndLeavesNoFlag) {
  const FtnNode node = Node("1:234/5");
  const std::string flow = Out() + "/00ea0005.flo";
  // A line of another program, without its line end, and one already sent.
  Write(flow, "~/x/sent.pkt\r\n^/x/mail.pkt");
  // The result names only what this call added: /x/mail.pkt is pending already by the other
  // program's line. That line must get its end first, or the new one would run on from it.
  auto named = league::QueueForNode(Out(), 1, node, {"/s/r0200001.twy", "/x/mail.pkt"}, Quick());
  ASSERT_TRUE(named);
  EXPECT_EQ(*named, std::vector<std::string>{"/s/r0200001.twy"});
  EXPECT_EQ(Read(flow), "~/x/sent.pkt\r\n^/x/mail.pkt\n^" + M("/s/r0200001.twy") + "\n");
  // One file is pending from the call before and the other is named twice here, so a single line
  // is added.
  named = league::QueueForNode(Out(), 1, node, {"/s/r0200001.twy", "/s/r0200002.twy",
                                                "/s/r0200002.twy"}, Quick());
  ASSERT_TRUE(named);
  EXPECT_EQ(*named, std::vector<std::string>{"/s/r0200002.twy"});
  EXPECT_EQ(Read(flow), "~/x/sent.pkt\r\n^/x/mail.pkt\n^" + M("/s/r0200001.twy") + "\n^" +
                            M("/s/r0200002.twy") + "\n");
  EXPECT_FALSE(fs::exists(Out() + "/00ea0005.bsy"));
  EXPECT_EQ(league::PendingForNode(Out(), 1, node),
            (std::vector<std::string>{"/x/mail.pkt", M("/s/r0200001.twy"), M("/s/r0200002.twy")}));
  EXPECT_TRUE(league::PendingForNode(Out(), 1, Node("1:234/6")).empty());
}

TEST_F(BsoFolder, WithdrawingMarksOnlyTheLinesAskingToSendThoseFiles) {
  const FtnNode node = Node("1:234/5");
  const std::string flow = Out() + "/00ea0005.flo";
  // An empty list means nothing was marked, which differs from the nullopt given when the flag
  // stays busy.
  EXPECT_EQ(league::WithdrawFromNode(Out(), 1, node, {"/s/m0500001.twy"}, Quick()),
            std::vector<std::string>{});  // no flow file: nothing to do, none made
  EXPECT_FALSE(fs::exists(flow));
  // Another program's line, one sent already, ours (one without its end).
  Write(flow, "^/x/mail.pkt\r\n~/s/m0500001.twy\n^/s/m0500001.twy\r\n#/s/m0500002.twy");
  // Only the mark changes, to '~', so each line keeps its length and its own ending. The line
  // already sent isn't reported again, and /x/other.pkt has no line to mark.
  const auto withdrawn = league::WithdrawFromNode(
      Out(), 1, node, {"/s/m0500001.twy", "/s/m0500002.twy", "/x/other.pkt"}, Quick());
  ASSERT_TRUE(withdrawn);
  EXPECT_EQ(*withdrawn, (std::vector<std::string>{"/s/m0500001.twy", "/s/m0500002.twy"}));
  EXPECT_EQ(Read(flow), "^/x/mail.pkt\r\n~/s/m0500001.twy\n~/s/m0500001.twy\r\n~/s/m0500002.twy");
  EXPECT_EQ(league::PendingForNode(Out(), 1, node), std::vector<std::string>{"/x/mail.pkt"});
  EXPECT_FALSE(fs::exists(Out() + "/00ea0005.bsy"));

  // A live flag: nothing marked, the flag left.
  Write(flow, "^/s/m0500003.twy\n");
  Write(Out() + "/00ea0005.bsy", std::to_string(::getpid()) + "\n");
  EXPECT_FALSE(league::WithdrawFromNode(Out(), 1, node, {"/s/m0500003.twy"}, Quick()));
  EXPECT_EQ(Read(flow), "^/s/m0500003.twy\n");
  EXPECT_TRUE(fs::exists(Out() + "/00ea0005.bsy"));
}

TEST_F(BsoFolder, ZoneAndPointFoldersAreMadeButNeverTheOutboundItself) {
  // Zone 2 against default zone 1, with a point, needs two new folders, one inside the other:
  // out.002 and 00ea0005.pnt.
  ASSERT_TRUE(league::QueueForNode(Out(), 1, Node("2:234/5.3"), {"/s/p"}, Quick()));
  EXPECT_EQ(Read(Out() + ".002/00ea0005.pnt/00000003.flo"), "^" + M("/s/p") + "\n");
  // Caught by hand rather than with EXPECT_THROW because the message has to name the folder.
  try {
    league::QueueForNode(dir.path().string() + "/typo", 1, Node("1:1/1"), {"/s/p"}, Quick());
    FAIL() << "queued into a missing outbound";
  } catch (const league::BsoError& error) {
    EXPECT_NE(std::string(error.what()).find("/typo: the mailer's outbound folder is not there"),
              std::string::npos)
        << error.what();
  }
}

TEST_F(BsoFolder, ALiveFlagIsWaitedForAndThenLeftAlone) {
  const std::string busy = Out() + "/00ea0005.bsy";
  Write(busy, std::to_string(::getpid()) + "\n");  // a live process: this one
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(league::QueueForNode(Out(), 1, Node("1:234/5"), {"/s/p"}, Quick()));
  // Only the lower bound is checked, since a loaded machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  EXPECT_TRUE(fs::exists(busy));
  EXPECT_FALSE(fs::exists(Out() + "/00ea0005.flo"));

  // Taken at once when the holder lets go while it waits.
  std::thread holder([&] {
    std::this_thread::sleep_for(100ms);
    fs::remove(busy);
  });
  league::BusyRules rules = Quick();
  // Far longer than the holder's 100 ms, so a slow machine doesn't run out of time.
  rules.wait = 5s;
  const auto named = league::QueueForNode(Out(), 1, Node("1:234/5"), {"/s/p"}, rules);
  // Joined before the ASSERT: a failed one returns from the test, and destroying a thread not yet
  // joined ends the whole program.
  holder.join();
  ASSERT_TRUE(named);
  EXPECT_EQ(Read(Out() + "/00ea0005.flo"), "^" + M("/s/p") + "\n");
  EXPECT_FALSE(fs::exists(busy));
}

TEST_F(BsoFolder, AFlagOfAProcessThatIsGoneOrTooOldIsTakenAway) {
  const pid_t child = ::fork();
  // _exit leaves out the exit handlers and buffered output the child copied from the test program.
  // The parent must then reap it, as a zombie still holds its process id.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);  // its id names no process now
  const std::string busy = Out() + "/00ea0005.bsy";
  Write(busy, std::to_string(child) + "\n");
  EXPECT_TRUE(league::QueueForNode(Out(), 1, Node("1:234/5"), {"/s/a"}, Quick()));
  EXPECT_FALSE(fs::exists(busy));

  // No process id (a mailer that writes none), or a live one, but untouched
  // for longer than the rules allow.
  for (const std::string& text : {std::string(), std::to_string(::getpid()) + "\n"}) {
    Write(busy, text);
    league::BusyRules rules = Quick();
    rules.staleAge = 60s;
    const auto old = fs::file_time_type::clock::now() - 61s;
    // Set after Write, which would make the file new again. At 61 s the flag is just past the 60 s
    // limit.
    fs::last_write_time(busy, old);
    EXPECT_TRUE(league::QueueForNode(Out(), 1, Node("1:234/5"), {"/s/b"}, rules));
    EXPECT_FALSE(fs::exists(busy));
    Write(busy, text);
    // At 50 s the flag is still good, with 10 s to spare so that it can't go stale during the 300
    // ms wait.
    fs::last_write_time(busy, fs::file_time_type::clock::now() - 50s);
    EXPECT_FALSE(league::QueueForNode(Out(), 1, Node("1:234/5"), {"/s/c"}, rules));
    EXPECT_TRUE(fs::exists(busy));
    fs::remove(busy);
  }
  // /s/b is there once although both rounds queued it: the second found it pending, which still
  // counts as success. /s/c never got past the flag.
  EXPECT_EQ(Read(Out() + "/00ea0005.flo"), "^" + M("/s/a") + "\n^" + M("/s/b") + "\n");
}

TEST_F(BsoFolder, TheFlagIsRemovedWhenTheFlowFileCannotBeWritten) {
  const std::string flow = Out() + "/00ea0005.flo";
  // A folder in the file's place makes the open fail even for root, whom permissions wouldn't
  // stop.
  fs::create_directory(flow);  // no file can be opened there
  EXPECT_THROW(league::QueueForNode(Out(), 1, Node("1:234/5"), {"/s/p"}, Quick()),
               league::BsoError);
  EXPECT_FALSE(fs::exists(Out() + "/00ea0005.bsy"));
}

TEST_F(BsoFolder, TwoProgramsQueuingAtOnceLoseNoLine) {
  const FtnNode node = Node("1:234/5");
  // Each thread makes 50 calls with names of its own, /s/a0 to /s/a49 and /s/b0 to /s/b49, so the
  // flag changes hands often. The 10 s wait is for each call.
  auto queue = [&](char which) {
    league::BusyRules rules;
    rules.wait = 10s;
    rules.poll = 1ms;
    for (int i = 0; i < 50; ++i)
      ASSERT_TRUE(league::QueueForNode(Out(), 1, node,
                                       {std::string("/s/") + which + std::to_string(i)}, rules));
  };
  std::thread a(queue, 'a'), b(queue, 'b');
  a.join();
  b.join();
  const std::vector<std::string> pending = league::PendingForNode(Out(), 1, node);
  // An append that overwrote the other thread's would leave fewer than 100. The order is left
  // open, as the threads may interleave in any way.
  EXPECT_EQ(pending.size(), 100u);
}

}  // namespace
