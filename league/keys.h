// Signing keys of a league's boards (Ed25519, libsodium).
//
// A key file is one line of hex text. The secret key file is made readable
// and writable by its owner only, and a secret key file that others may
// read is refused, as ssh refuses one.
#pragma once

#include <string>

#include "league/packet.h"

namespace league {

struct KeyPair {
  PublicKey publicKey;
  SecretKey secretKey;
};

KeyPair MakeKeyPair();

// Hex text of a public key, and back (PacketError on anything else).
std::string PublicKeyText(const PublicKey& key);
PublicKey PublicKeyFromText(const std::string& text);

// Writes `path` whole (mode 0600), never through a link. Throws
// PacketError naming the file.
void WriteSecretKeyFile(const std::string& path, const SecretKey& key);
SecretKey ReadSecretKeyFile(const std::string& path);

}  // namespace league
