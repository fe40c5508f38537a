// League packets: any bytes are read or refused with one line. Each input
// is also read with a signature made for it, so that the reader's bounds
// past the signature are fuzzed too: a packet that reads is written back
// to the very same bytes and reads back equal.
#include <string>

#include "league/keys.h"
#include "league/packet.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const league::KeyPair& Keys() {
  static const league::KeyPair keys = league::MakeKeyPair();
  return keys;
}

std::string SignedAgain(std::string_view body) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string text(body);
  text += "signature: ";
  for (const unsigned char b : league::SignBytes(body, Keys().secretKey)) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text + "\r\n";
}

template <class Packet, class Read, class Write>
void RequireReadsBack(const std::string& text, Read read, Write write) {
  Packet packet;
  try {
    packet = read(text, Keys().publicKey);
  } catch (const league::PacketError& error) {
    fuzz::RequireOneLine(error.what());
    return;
  }
  std::string again;
  try {
    again = write(packet, Keys().secretKey);
  } catch (const league::PacketError& error) {
    fuzz::Require(false, std::string("a packet that was read cannot be written: ") + error.what());
  }
  fuzz::Require(again == text, "a packet that was read is written back to other bytes");
  fuzz::Require(read(again, Keys().publicKey) == packet, "a packet written reads back differently");
}

void ReadEveryWay(const std::string& text) {
  try {
    league::ReadHeader(text);
  } catch (const league::PacketError& error) {
    fuzz::RequireOneLine(error.what());
  }
  // What names the very packet applied before: its last line's digits, or
  // nothing.
  const std::string signature = league::SignatureText(text);
  fuzz::Require(signature.empty() || (signature.size() == 128 && text.ends_with(signature + "\r\n")),
                "a signature is no packet's last line");
  RequireReadsBack<league::BoardReport>(text, league::ReadBoardReport, league::BoardReportText);
  RequireReadsBack<league::MarketPacket>(text, league::ReadMarketPacket, league::MarketPacketText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  ReadEveryWay(std::string(input));
  ReadEveryWay(SignedAgain(input));
  return 0;
}
