// League packets: any bytes are read or refused with one line. Each input
// is also read with a signature made for it, so that the reader's bounds
// past the signature are fuzzed too: a packet that reads is written back
// to the very same bytes and reads back equal, and a report that reads is
// checked as the host checks its claims, with one line or none.
#include <string>

#include "league/keys.h"
#include "league/packet.h"
#include "league/report_check.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const league::KeyPair& Keys() {
  static const league::KeyPair keys = league::MakeKeyPair();
  return keys;
}

std::string SignedAgain(std::string_view body) {
  return std::string(body) + "signature: " +
         league::HexText(league::SignBytes(body, Keys().secretKey)) + "\r\n";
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

void CheckClaims(const std::string& text) {
  league::BoardReport report;
  try {
    report = league::ReadBoardReport(text, Keys().publicKey);
  } catch (const league::PacketError&) {
    return;
  }
  const std::vector<league::StockEvent> events = {{1, 1, league::EventKind::kSplit},
                                                  {2, 2, league::EventKind::kFold}};
  const league::StockCounts caps = league::TradingCaps({report.sharesHeld}, &report, events);
  const std::string refusal = league::ClaimRefusal(report, caps, events);
  if (!refusal.empty()) fuzz::RequireOneLine(refusal);
  for (const league::ReportedPlayer& player : report.players) {
    std::string why;
    if (league::BeyondWealthBound(player, 5e6, &why)) fuzz::RequireOneLine(why);
  }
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
  RequireReadsBack<league::BoardReport>(
      text,
      [](const std::string& t, const league::PublicKey& key) {
        return league::ReadBoardReport(t, key);
      },
      league::BoardReportText);
  RequireReadsBack<league::MarketPacket>(
      text,
      [](const std::string& t, const league::PublicKey& key) {
        return league::ReadMarketPacket(t, key);
      },
      league::MarketPacketText);
  CheckClaims(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  ReadEveryWay(std::string(input));
  ReadEveryWay(SignedAgain(input));
  return 0;
}
