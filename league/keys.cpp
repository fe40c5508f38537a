// Ed25519 keys and signatures through libsodium, and the key files.
#include "league/keys.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/ini_text.h"
#include "base/path_text.h"
#include "data/bounded_file.h"
#include "data/owner_only.h"
#include "data/write_all.h"

namespace league {
namespace {

// libsodium reads and writes these arrays through bare pointers and cannot see their length, so a
// size that differs must stop the build.
static_assert(sizeof(PublicKey::bytes) == crypto_sign_PUBLICKEYBYTES);
static_assert(sizeof(SecretKey::bytes) == crypto_sign_SECRETKEYBYTES);
static_assert(sizeof(Signature) == crypto_sign_BYTES);

// libsodium must be started once before any other call; sodium_init is
// safe to call from several threads and again.
void RequireSodium() {
  // The outcome of the one start is kept: after a failure every later call throws too, without
  // trying again.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw PacketError("the signing library (libsodium) could not start");
}

// Around a key's digits: blanks and a line end.
constexpr std::string_view kBlanks = " \t\r\n";

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
  throw PacketError(path + ": " + why);
}

[[noreturn]] void Unreadable(const std::string& path, int error) {
  Fail(path, std::string("cannot be read: ") + std::strerror(error));
}

// The new file beside `path` (one name, so that a run stopped on the way
// leaves nothing a later one does not write over or remove), complete and
// on disk, mode 0600 whatever the umask.
void WriteNewFile(data::FileSystem& fs, const std::string& temp, const std::string& path,
                  std::string_view content) {
  const int fd = fs.Open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                         S_IRUSR | S_IWUSR);
  if (fd < 0) Fail(path, std::string("cannot be written: ") + std::strerror(errno));
  int error = fs.Fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
  if (error == 0) error = data::WriteAll(fs, fd, content);
  if (error == 0 && fs.DataSync(fd) != 0) error = errno;
  fs.Close(fd);
  if (error != 0) {
    fs.Unlink(temp);
    Fail(path, std::string("cannot be written: ") + std::strerror(error));
  }
}

void SyncFolder(data::FileSystem& fs, const std::string& folder) {
  const int fd = fs.Open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  fs.Sync(fd);
  fs.Close(fd);
}

// The key file whole, checked; never through a link.
std::string ReadKeyFile(const std::string& path, data::FileSystem& fs) {
  constexpr std::size_t kMaxKeyFileBytes = 256;
  base::BoundedRead read =
      data::ReadBoundedThrough(path, kMaxKeyFileBytes, {.followLinks = false}, fs);
  switch (read.refusal) {
    case base::ReadRefusal::kCannotOpen:
      if (read.error == ELOOP)
        Fail(path, "is a symbolic link; a secret key is read only from a plain file");
      if (read.error == ENOENT)
        Fail(path, "not found; make the board's keys with tradewyn-sysop first");
      Unreadable(path, read.error);
    case base::ReadRefusal::kCannotStat: Unreadable(path, read.error);
    case base::ReadRefusal::kNotPlainFile:
      Fail(path, "is not a plain file; a secret key is one line of hex");
    default: break;
  }
  // Its mode is known from here on, and judged before its size.
  if ((read.mode & (S_IRWXG | S_IRWXO)) != 0)
    Fail(path, "is open to " + data::OpenToOthersText(read.mode) +
                   "; a secret key must be its owner's only: " + data::OwnerOnlyCommand(path));
  if (read.refusal == base::ReadRefusal::kTooLarge ||
      read.refusal == base::ReadRefusal::kGrewTooLarge)
    Fail(path, "is too large for a key file; it must be one line of 128 hex digits");
  if (read.refusal == base::ReadRefusal::kCannotRead) Unreadable(path, read.error);
  return std::move(read.content);
}

}  // namespace

KeyPair MakeKeyPair() {
  RequireSodium();
  KeyPair pair;
  crypto_sign_keypair(pair.publicKey.bytes.data(), pair.secretKey.bytes.data());
  return pair;
}

// Takes the public half stored inside the secret key without checking that it fits the seed;
// ReadSecretKeyFile makes that check for keys from disk.
PublicKey PublicKeyOf(const SecretKey& key) {
  RequireSodium();
  PublicKey pub;
  crypto_sign_ed25519_sk_to_pk(pub.bytes.data(), key.bytes.data());
  return pub;
}

Signature SignBytes(std::string_view bytes, const SecretKey& key) {
  RequireSodium();
  Signature signature{};
  // The signature is kept apart from the message. Its length is not asked for (nullptr), being
  // fixed at crypto_sign_BYTES.
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       key.bytes.data());
  return signature;
}

// A signature that does not match gives false; an exception comes only when libsodium could not
// start.
bool SignatureHolds(std::string_view bytes, const Signature& signature, const PublicKey& key) {
  RequireSodium();
  return crypto_sign_verify_detached(signature.data(),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     bytes.size(), key.bytes.data()) == 0;
}

std::string HexText(std::span<const unsigned char> bytes) {
  std::string text(2 * bytes.size() + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
  text.pop_back();  // the terminating NUL
  return text;
}

bool BytesOfHex(std::string_view text, std::span<unsigned char> bytes) {
  std::size_t length = 0;
  return text.size() == 2 * bytes.size() &&
         sodium_hex2bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        nullptr) == 0 &&
         length == bytes.size();
}

std::string PublicKeyText(const PublicKey& key) { return HexText(key.bytes); }

PublicKey PublicKeyFromText(const std::string& text) {
  PublicKey key;
  if (!BytesOfHex(base::Trim(text, kBlanks), key.bytes))
    throw PacketError("a public key is 64 hex digits, as tradewyn-sysop shows it");
  return key;
}

void WriteSecretKeyFile(const std::string& path, const SecretKey& key, data::FileSystem& fs) {
  const std::string temp = path + ".twy-new";
  WriteNewFile(fs, temp, path, HexText(key.bytes) + "\n");
  // link() gives the complete file its name only where no file of that
  // name exists, and makes no file through a link found there.
  const bool named = fs.Link(temp, path) == 0;
  const int error = errno;
  fs.Unlink(temp);
  if (!named && error == EEXIST)
    Fail(path, "already exists; a board's key is its identity in the league - remove the file "
               "first only to make the board a new one");
  if (!named) Fail(path, std::string("cannot be written: ") + std::strerror(error));
  SyncFolder(fs, base::FolderOf(path));
}

SecretKey ReadSecretKeyFile(const std::string& path, data::FileSystem& fs) {
  const std::string content = ReadKeyFile(path, fs);
  SecretKey key;
  if (!BytesOfHex(base::Trim(content, kBlanks), key.bytes))
    Fail(path, "is not a secret key (one line of 128 hex digits); restore it from a backup");
  // The second half of an Ed25519 secret key is the public key its seed
  // makes; a file damaged in either half would sign what no one can check.
  RequireSodium();
  PublicKey derived;
  SecretKey again;
  crypto_sign_seed_keypair(derived.bytes.data(), again.bytes.data(), key.bytes.data());
  if (again.bytes != key.bytes)
    Fail(path, "is damaged (its two halves do not belong together); restore it from a backup");
  return key;
}

}  // namespace league
