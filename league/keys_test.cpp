/*
 * Checks key making, signing, and the hex text and files that carry keys, using real files with
 * real permission bits. Each test makes fresh keys, so results are compared with the pair just
 * made or by a round trip. Refusals go through RefusalOf, which turns a PacketError into its text,
 * and Holds then looks for the words that name the file or the cause. The file tests use relative
 * names, so they need TempDir to be the working directory while it lives.
 */
#include "league/keys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace league {
namespace {

// Only PacketError is caught, so another exception leaves the helper and fails the test.
// "(accepted)" holds none of the texts looked for, so a call that succeeds where a refusal is due
// fails too.
std::string RefusalOf(const std::function<void()>& act) {
  try {
    act();
  } catch (const PacketError& error) {
    return error.what();
  }
  return "(accepted)";
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LeagueKeys, ASignatureChecksOnlyWithItsKeyAndItsBytes) {
  const KeyPair a = MakeKeyPair();
  const KeyPair b = MakeKeyPair();
  EXPECT_NE(a.publicKey, b.publicKey);
  EXPECT_EQ(PublicKeyOf(a.secretKey), a.publicKey);
  const Signature signature = SignBytes("market day 12", a.secretKey);
  EXPECT_TRUE(SignatureHolds("market day 12", signature, a.publicKey));
  EXPECT_FALSE(SignatureHolds("market day 13", signature, a.publicKey));
  EXPECT_FALSE(SignatureHolds("market day 12", signature, b.publicKey));
  Signature changed = signature;
  // Flipping one bit of the last byte gives a value that surely differs from the signature made.
  changed[63] ^= 1;
  EXPECT_FALSE(SignatureHolds("market day 12", changed, a.publicKey));
  EXPECT_TRUE(SignatureHolds("", SignBytes("", a.secretKey), a.publicKey));
}

TEST(LeagueKeys, APublicKeyIsSixtyFourHexDigits) {
  const PublicKey key = MakeKeyPair().publicKey;
  const std::string text = PublicKeyText(key);
  ASSERT_EQ(text.size(), 64u);
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
  EXPECT_EQ(PublicKeyFromText(text), key);
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(PublicKeyFromText(upper), key);
  EXPECT_EQ(PublicKeyFromText("  " + text + "\r\n"), key);
  // In turn: 63 digits, 65 digits, a "g" among 64 characters, an "x" among 64, a blank inside, and
  // nothing. The third and fourth have the right length, so a length check alone would pass them.
  for (const std::string& bad : {text.substr(1), text + "0", text.substr(0, 63) + "g", "0x" + text.substr(2),
                                 text.substr(0, 32) + " " + text.substr(32), std::string()})
    EXPECT_TRUE(Holds(RefusalOf([&] { PublicKeyFromText(bad); }), "a public key is 64 hex digits")) << bad;
}

TEST(LeagueKeys, TheSecretKeyFileIsWrittenWholeForItsOwnerOnly) {
  testing_support::TempDir dir;
  // A file made with mode 0666 would come out as 0644 under this mask, so the 0600 below must be
  // the writer's doing. The old mask is back before an ASSERT can leave the test.
  const mode_t old_mask = umask(022);
  const KeyPair pair = MakeKeyPair();
  WriteSecretKeyFile("twy.key", pair.secretKey);
  umask(old_mask);
  struct stat status;
  ASSERT_EQ(stat("twy.key", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  // Two hex digits for each of the 64 key bytes, and one line end.
  EXPECT_EQ(dir.Read("twy.key").size(), 129u);
  EXPECT_EQ(ReadSecretKeyFile("twy.key").bytes, pair.secretKey.bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1) << "a new file was left behind";
  // A key is a board's identity: it is never replaced.
  const std::string refusal = RefusalOf([&] { WriteSecretKeyFile("twy.key", MakeKeyPair().secretKey); });
  EXPECT_TRUE(Holds(refusal, "twy.key: already exists")) << refusal;
  EXPECT_EQ(ReadSecretKeyFile("twy.key").bytes, pair.secretKey.bytes);
  EXPECT_TRUE(Holds(RefusalOf([&] { WriteSecretKeyFile("no/such/folder/twy.key", pair.secretKey); }),
                    "no/such/folder/twy.key: cannot be written"));
}

TEST(LeagueKeys, NoKeyFileIsWrittenOrReadThroughALink) {
  testing_support::TempDir dir;
  const SecretKey key = MakeKeyPair().secretKey;
  // The link points at nothing yet, so a writer that followed it would create elsewhere.key.
  ASSERT_EQ(symlink("elsewhere.key", "twy.key"), 0);
  EXPECT_TRUE(Holds(RefusalOf([&] { WriteSecretKeyFile("twy.key", key); }), "already exists"));
  EXPECT_FALSE(dir.Exists("elsewhere.key"));
  // Now a good key stands behind the link, so only the link itself can cause the refusal.
  WriteSecretKeyFile("elsewhere.key", key);
  EXPECT_TRUE(Holds(RefusalOf([] { ReadSecretKeyFile("twy.key"); }), "twy.key: is a symbolic link"));
  EXPECT_EQ(ReadSecretKeyFile("elsewhere.key").bytes, key.bytes);
}

TEST(LeagueKeys, ASecretKeyOthersMayUseIsRefused) {
  testing_support::TempDir dir;
  const SecretKey key = MakeKeyPair().secretKey;
  WriteSecretKeyFile("twy.key", key);
  for (const mode_t mode : {0600, 0400, 0700}) {
    ASSERT_EQ(chmod("twy.key", mode), 0);
    EXPECT_EQ(ReadSecretKeyFile("twy.key").bytes, key.bytes) << std::oct << mode;
  }
  // The first six modes set one bit of 077 each, so a check that forgot a bit would show; 0640 &
  // 077 leaves 040.
  for (const mode_t mode : {0640, 0604, 0610, 0601, 0620, 0602, 0644}) {
    ASSERT_EQ(chmod("twy.key", mode), 0);
    const std::string refusal = RefusalOf([] { ReadSecretKeyFile("twy.key"); });
    EXPECT_TRUE(Holds(refusal, "is open to group or others")) << std::oct << mode << ": " << refusal;
    EXPECT_TRUE(Holds(refusal, "chmod 600 twy.key")) << refusal;
  }
}

TEST(LeagueKeys, ADamagedOrMissingSecretKeyFileIsRefused) {
  testing_support::TempDir dir;
  const SecretKey key = MakeKeyPair().secretKey;
  WriteSecretKeyFile("good.key", key);
  const std::string hex = dir.Read("good.key").substr(0, 128);
  const auto write = [&](const std::string& content) {
    // Each content goes into a new file with mode 0600, so a refusal is about the content and not
    // the permissions.
    std::filesystem::remove("bad.key");
    dir.Write("bad.key", content);
    chmod("bad.key", 0600);
  };
  write(hex + "\r\n");
  EXPECT_EQ(ReadSecretKeyFile("bad.key").bytes, key.bytes);
  for (const std::string& content : {hex.substr(1), hex + "0", hex.substr(0, 127) + "x", std::string(),
                                     std::string(300, '0')}) {
    write(content);
    const std::string refusal = RefusalOf([] { ReadSecretKeyFile("bad.key"); });
    EXPECT_TRUE(Holds(refusal, "bad.key: is ")) << refusal;
    EXPECT_TRUE(Holds(refusal, "128 hex digits")) << refusal;
  }
  // The public half no longer the seed's.
  std::string damaged = hex;
  // The seed fills the first 64 digits and the public key the rest; digit 100 lies in byte 50, so
  // the seed stays whole.
  damaged[100] = damaged[100] == '0' ? '1' : '0';
  write(damaged);
  EXPECT_TRUE(Holds(RefusalOf([] { ReadSecretKeyFile("bad.key"); }), "bad.key: is damaged"));
  EXPECT_TRUE(Holds(RefusalOf([] { ReadSecretKeyFile("none.key"); }), "none.key: not found"));
  std::filesystem::create_directory("folder.key");
  // Mode 0700 passes the permission check, which leaves the kind of entry as the reason for
  // refusal.
  chmod("folder.key", 0700);
  EXPECT_TRUE(Holds(RefusalOf([] { ReadSecretKeyFile("folder.key"); }), "folder.key: is not a plain file"));
}

}  // namespace
}  // namespace league
