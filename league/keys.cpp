// Ed25519 keys and signatures through libsodium, and the key files.
#include "league/keys.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/path_text.h"
#include "data/owner_only.h"

namespace league {
namespace {

static_assert(sizeof(PublicKey::bytes) == crypto_sign_PUBLICKEYBYTES);
static_assert(sizeof(SecretKey::bytes) == crypto_sign_SECRETKEYBYTES);
static_assert(sizeof(Signature) == crypto_sign_BYTES);

// libsodium must be started once before any other call; sodium_init is
// safe to call from several threads and again.
void RequireSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw PacketError("the signing library (libsodium) could not start");
}

constexpr char kHexDigits[] = "0123456789abcdef";

template <std::size_t N>
std::string HexOf(const std::array<unsigned char, N>& bytes) {
  std::string text;
  text.reserve(2 * N);
  for (const unsigned char b : bytes) {
    text += kHexDigits[b >> 4];
    text += kHexDigits[b & 15];
  }
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly 2 * N hex digits, either case.
template <std::size_t N>
bool BytesOfHex(std::string_view text, std::array<unsigned char, N>& bytes) {
  if (text.size() != 2 * N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
  throw PacketError(path + ": " + why);
}

bool WriteAll(data::FileSystem& fs, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = fs.Write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The new file beside `path` (one name, so that a run stopped on the way
// leaves nothing a later one does not write over or remove), complete and
// on disk, mode 0600 whatever the umask.
void WriteNewFile(data::FileSystem& fs, const std::string& temp, const std::string& path,
                  std::string_view content) {
  const int fd = fs.Open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                         S_IRUSR | S_IWUSR);
  if (fd < 0) Fail(path, std::string("cannot be written: ") + std::strerror(errno));
  const bool written = fs.Fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fs, fd, content) &&
                       fs.DataSync(fd) == 0;
  const int error = errno;
  fs.Close(fd);
  if (!written) {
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

// The key file open as `fd`, checked and read; the caller closes it.
std::string ReadOpenKeyFile(const std::string& path, int fd, data::FileSystem& fs) {
  struct stat status;
  if (fs.Fstat(fd, &status) != 0) Fail(path, std::string("cannot be read: ") + std::strerror(errno));
  if (!S_ISREG(status.st_mode)) Fail(path, "is not a plain file; a secret key is one line of hex");
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    Fail(path, "is open to " + data::OpenToOthersText(status.st_mode) +
                   "; a secret key must be its owner's only: " + data::OwnerOnlyCommand(path));
  constexpr std::size_t kMaxKeyFileBytes = 256;
  if (status.st_size > static_cast<off_t>(kMaxKeyFileBytes))
    Fail(path, "is too large for a key file; it must be one line of 128 hex digits");
  std::string content(kMaxKeyFileBytes + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = fs.Read(fd, content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(path, std::string("cannot be read: ") + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got > kMaxKeyFileBytes)
      Fail(path, "is too large for a key file; it must be one line of 128 hex digits");
  }
  content.resize(got);
  return content;
}

std::string ReadSmallFile(const std::string& path, data::FileSystem& fs) {
  const int fd = fs.Open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (fd < 0) {
    if (errno == ELOOP) Fail(path, "is a symbolic link; a secret key is read only from a plain file");
    if (errno == ENOENT) Fail(path, "not found; make the board's keys with tradewyn-sysop first");
    Fail(path, std::string("cannot be read: ") + std::strerror(errno));
  }
  // Closed here, not by a destructor: a test's seam may stop the run at
  // the close by throwing.
  std::string content;
  try {
    content = ReadOpenKeyFile(path, fd, fs);
  } catch (...) {
    fs.Close(fd);
    throw;
  }
  fs.Close(fd);
  return content;
}

}  // namespace

KeyPair MakeKeyPair() {
  RequireSodium();
  KeyPair pair;
  crypto_sign_keypair(pair.publicKey.bytes.data(), pair.secretKey.bytes.data());
  return pair;
}

PublicKey PublicKeyOf(const SecretKey& key) {
  RequireSodium();
  PublicKey pub;
  crypto_sign_ed25519_sk_to_pk(pub.bytes.data(), key.bytes.data());
  return pub;
}

Signature SignBytes(std::string_view bytes, const SecretKey& key) {
  RequireSodium();
  Signature signature{};
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       key.bytes.data());
  return signature;
}

bool SignatureHolds(std::string_view bytes, const Signature& signature, const PublicKey& key) {
  RequireSodium();
  return crypto_sign_verify_detached(signature.data(),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     bytes.size(), key.bytes.data()) == 0;
}

std::string PublicKeyText(const PublicKey& key) { return HexOf(key.bytes); }

PublicKey PublicKeyFromText(const std::string& text) {
  PublicKey key;
  if (!BytesOfHex(Trimmed(text), key.bytes))
    throw PacketError("a public key is 64 hex digits, as tradewyn-sysop shows it");
  return key;
}

void WriteSecretKeyFile(const std::string& path, const SecretKey& key, data::FileSystem& fs) {
  const std::string temp = path + ".twy-new";
  WriteNewFile(fs, temp, path, HexOf(key.bytes) + "\n");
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
  const std::string content = ReadSmallFile(path, fs);
  SecretKey key;
  if (!BytesOfHex(Trimmed(content), key.bytes))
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
