// Telnet: commands stripped, options answered not asked, bytes escaped.
#include "door/telnet.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/fake_transport.h"
#include "door/live_link.h"

namespace door {

using testing_support::FakeTransport;
namespace {

constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb',
               SB = '\xfa', SE = '\xf0', AYT = '\xf6';
constexpr char kEcho = 1, kSga = 3, kBinary = 0, kTtype = 24, kNaws = 31, kLinemode = 34;

// Keeps zero bytes, such as kBinary or the high byte of a screen size, where a plain C string
// would end.
std::string Bytes(std::initializer_list<char> bytes) { return std::string(bytes); }

class TelnetTest : public ::testing::Test {
 protected:
  TelnetTest() : telnet_(std::make_unique<FakeTransport>(wire_)) {}
  // Expects kData of every read, including one whose chunk holds only commands and so adds nothing
  // to `data`.
  std::string ReadAll() {
    std::string data;
    while (!wire_.chunks.empty()) EXPECT_EQ(telnet_.Read(data, 0), ReadStatus::kData);
    return data;
  }
  // Declared before telnet_, whose constructor argument uses it: members are built in this order
  // and destroyed in reverse.
  FakeTransport::Shared wire_;
  TelnetTransport telnet_;
};

TEST_F(TelnetTest, CommandsAndSubnegotiationsNeverReachTheData) {
  wire_.chunks = {"a" + Bytes({IAC, WILL, kNaws, IAC, SB, kNaws, 0, 80, 0, 24, IAC, SE}) + "b",
                  Bytes({IAC, IAC, IAC, AYT}) + "c" + Bytes({IAC, SB, kTtype}),  // split...
                  Bytes({0, 'x', 't', IAC, SE}) + "d\r" + std::string(1, '\0')};  // ...here
  // Seven bytes: a, b, the 255 from IAC IAC, c, d, CR and NUL. The length is given because the
  // literal holds a NUL, and the literal is split so that "cd" is not read as more hex digits. The
  // NUL after CR is still data at this level.
  EXPECT_EQ(ReadAll(), std::string("ab\xff" "cd\r\0", 7));
  EXPECT_EQ(telnet_.columns(), 80);
  EXPECT_EQ(telnet_.rows(), 24);
}

TEST_F(TelnetTest, AnswersWithoutAskingAndRefusesUnknownOptions) {
  EXPECT_TRUE(telnet_.Write("hello"));
  EXPECT_EQ(wire_.Written(), "hello");  // no negotiation of our own
  wire_.writes.clear();
  // Echo comes both ways: DO asks us to echo and is accepted, while WILL offers the client's own
  // echo and is refused, as the table's two columns say.
  wire_.chunks = {Bytes({IAC, DO, kEcho, IAC, DO, kSga, IAC, DO, kTtype, IAC, WILL, kLinemode,
                         IAC, WILL, kEcho})};
  ReadAll();
  EXPECT_EQ(wire_.Written(), Bytes({IAC, WILL, kEcho, IAC, WILL, kSga, IAC, WONT, kTtype, IAC,
                                    DONT, kLinemode, IAC, DONT, kEcho}));
}

TEST_F(TelnetTest, OutputDoublesIacAndSendsLoneCrAsCrNul) {
  EXPECT_TRUE(telnet_.Write("a\xff" "b\r\nWait 3\r"));
  // Fourteen bytes: the 255 is doubled, the CR before LF stays as it is, and only the last CR
  // gains a NUL.
  EXPECT_EQ(wire_.Written(), std::string("a\xff\xff" "b\r\nWait 3\r\0", 14));
  wire_.writes.clear();
  wire_.chunks = {Bytes({IAC, DO, kBinary})};
  ReadAll();
  // Drops the answer to DO BINARY, so the next check sees only the text.
  wire_.writes.clear();
  EXPECT_TRUE(telnet_.Write("x\r"));
  EXPECT_EQ(wire_.Written(), "x\r");  // binary: bytes as they are
}

TEST(TelnetLink, TypedLineHoldsNoTelnetBytesAndCrNulIsOneEnter) {
  FakeTransport::Shared wire;
  // The option command falls in the middle of "buy" and must not break the word. The second chunk
  // is a screen size and a bare Enter, so a NUL kept as a typed character after the first Enter
  // would spoil the empty second line.
  wire.chunks = {"bu" + Bytes({IAC, WILL, kNaws}) + "y\r" + std::string(1, '\0'),
                 Bytes({IAC, SB, kNaws, 0, 80, 0, 25, IAC, SE}) + "\r" + std::string(1, '\0')};
  Connection connection;
  connection.caller = std::make_unique<TelnetTransport>(std::make_unique<FakeTransport>(wire));
  CallSettings settings;
  settings.first_name = "Jane";
  LiveLink link(settings, std::move(connection));
  link.DoorOpen();
  link.state.OutLine = "Choice: ";
  link.DoorInput();
  EXPECT_EQ(link.state.InputText, "buy");
  link.DoorInput();
  EXPECT_EQ(link.state.InputText, "");
  EXPECT_EQ(link.gone_reason(), GoneReason::kNone);
}

}  // namespace
}  // namespace door
