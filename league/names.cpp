// The rules of league and board names, and the names packets travel
// under. Apart from the packets, so that a member's door, which checks the
// league's name in league.dat and finds a league folder by its files, does
// not link the packets' signing code.
#include <string>
#include <string_view>

#include "league/packet.h"

namespace league {
namespace {

// Judges league and board names, and turns a packet header into a file name that can be recognised
// again later. The two refusal functions return an empty text for a good name and a reason for a
// bad one. PacketFileName writes lowercase, while IsPacketFileName and NamesBoard take either
// case. NamesBoard runs the shape check first, because its digit decoding relies on it.
constexpr std::string_view kPacketExtension = ".twy";

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string LeagueNameRefusal(std::string_view name) {
  if (name.empty()) return "the league's name is empty";
  if (name.size() > kMaxLeagueName)
    return "the league's name is longer than " + std::to_string(kMaxLeagueName) + " bytes";
  // Bytes from 0x80 up are refused whether char is signed (they compare below 0x20) or unsigned
  // (above 0x7E).
  for (const char c : name)
    if (c < 0x20 || c > 0x7E) return "the league's name holds a byte that is not printable ASCII";
  if (name.front() == ' ' || name.back() == ' ') return "the league's name starts or ends with a blank";
  return "";
}

std::string BoardNameRefusal(std::string_view name) {
  if (name.empty()) return "the board's name is empty";
  if (name.size() > kMaxBoardName)
    return "the board's name is longer than " + std::to_string(kMaxBoardName) + " bytes";
  // The cast keeps bytes from 0x80 up allowed; as a signed char they would be negative and count
  // as control bytes.
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "the board's name holds a control byte";
  return "";
}

std::string PacketFileName(const Header& header) {
  constexpr char kHex[] = "0123456789abcdef";
  const bool report = header.kind == PacketKind::kBoardReport;
  // The member's board goes into the name in both directions: a report's sender, a market packet's
  // receiver.
  const unsigned board = static_cast<unsigned>(report ? header.from : header.to) & 0xFF;
  const auto sequence = static_cast<std::uint64_t>(header.sequence);
  std::string name(1, report ? 'r' : 'm');
  name += kHex[board >> 4];
  name += kHex[board & 15];
  // Five hex digits hold the low 20 bits. A market packet to board 18 with sequence 300 becomes
  // m120012c.twy.
  for (int shift = 16; shift >= 0; shift -= 4) name += kHex[(sequence >> shift) & 15];
  return name + std::string(kPacketExtension);
}

bool IsPacketFileName(const std::string& name) {
  if (name.size() != 12) return false;
  const char kind = Lower(name[0]);
  if (kind != 'r' && kind != 'm') return false;
  for (int i = 1; i < 8; ++i)
    if (!IsHex(name[i])) return false;
  if (name[1] == '0' && name[2] == '0') return false;  // no board 0
  for (std::size_t i = 0; i < kPacketExtension.size(); ++i)
    if (Lower(name[8 + i]) != kPacketExtension[i]) return false;
  return true;
}

bool NamesBoard(const std::string& name, PacketKind kind, int board) {
  if (!IsPacketFileName(name)) return false;
  if ((Lower(name[0]) == 'r') != (kind == PacketKind::kBoardReport)) return false;
  // Comparing with '9' is enough to tell digits from letters, since IsPacketFileName has left hex
  // digits only.
  const auto digit = [](char c) { return c <= '9' ? c - '0' : Lower(c) - 'a' + 10; };
  return digit(name[1]) * 16 + digit(name[2]) == board;
}

}  // namespace league
