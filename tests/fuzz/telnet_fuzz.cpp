// The telnet transport on bytes from a caller's client: the input is cut
// into reads (each chunk's length from one byte), the door answers and
// writes between reads; nothing may crash, and no telnet command reaches
// the game as a byte 255 that the client did not double.
#include <memory>
#include <string>

#include "door/telnet.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fake_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing_support::FakeTransport::Shared shared;
  std::size_t doubled_iac = 0;
  for (std::size_t i = 0; i < size;) {
    const std::size_t length = std::min<std::size_t>(data[i] % 32 + 1, size - i - 1);
    shared.chunks.emplace_back(reinterpret_cast<const char*>(data + i + 1), length);
    i += length + 1;
  }
  for (const std::string& chunk : shared.chunks)
    for (unsigned char c : chunk) doubled_iac += c == 0xFF;
  door::TelnetTransport telnet(std::make_unique<testing_support::FakeTransport>(shared));
  std::string caller;
  for (int reads = 0; reads < 10000; ++reads) {
    if (telnet.Read(caller, 0) == door::ReadStatus::kClosed) break;
    telnet.Write("Press [ENTER]\r\n\xff\r");
  }
  std::size_t data_iac = 0;
  for (unsigned char c : caller) data_iac += c == 0xFF;
  fuzz::Require(data_iac * 2 <= doubled_iac, "a byte 255 reached the game undoubled");
  fuzz::Require(telnet.columns() >= 0 && telnet.rows() >= 0, "negative screen size");
  telnet.Close();
  return 0;
}
