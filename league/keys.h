// Signing keys of a league's boards (Ed25519, libsodium).
//
// A key file is one line of hex text. The secret key file is made readable
// and writable by its owner only, and a secret key file that others may
// read is refused, as ssh refuses one.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "data/file_system.h"
#include "league/packet_error.h"

namespace league {

struct PublicKey {
  std::array<unsigned char, 32> bytes{};
  bool operator==(const PublicKey&) const = default;
};
struct SecretKey {
  std::array<unsigned char, 64> bytes{};
};

struct KeyPair {
  PublicKey publicKey;
  SecretKey secretKey;
};

using Signature = std::array<unsigned char, 64>;

// Bytes as hex text, lowercase as the key files and packets hold them
// (libsodium's, in constant time), and back: exactly two digits a byte,
// either case; false on anything else.
std::string HexText(std::span<const unsigned char> bytes);
bool BytesOfHex(std::string_view text, std::span<unsigned char> bytes);

KeyPair MakeKeyPair();

// The public half of a secret key (an Ed25519 secret key holds it).
PublicKey PublicKeyOf(const SecretKey& key);

// Detached Ed25519 signature of `bytes`, and its check.
Signature SignBytes(std::string_view bytes, const SecretKey& key);
bool SignatureHolds(std::string_view bytes, const Signature& signature, const PublicKey& key);

// Hex text of a public key (64 lowercase hex digits), and back: blanks and
// a line end around the digits are taken off, either case is read;
// PacketError on anything else.
std::string PublicKeyText(const PublicKey& key);
PublicKey PublicKeyFromText(const std::string& text);

// Writes `path` whole (mode 0600, the 128 hex digits and a line end), never
// through a link: the key is written to a new file beside it (PATH.twy-new,
// written over by the next run when one stopped on the way left it) and
// then given its name, which fails when `path` exists in any form, so a
// board's key, its identity in the league, is never replaced by mistake.
// Throws PacketError naming the file. Its calls go through `fs`.
void WriteSecretKeyFile(const std::string& path, const SecretKey& key,
                        data::FileSystem& fs = data::SystemFileSystem());

// Reads a secret key file, never through a link. Refused (PacketError
// naming the file and what to do): no plain file, group or others may use
// it (any of mode 077), not one line of 128 hex digits, or a secret key
// whose public half does not match its seed (a damaged file).
// Its calls go through `fs`.
SecretKey ReadSecretKeyFile(const std::string& path,
                            data::FileSystem& fs = data::SystemFileSystem());

}  // namespace league
