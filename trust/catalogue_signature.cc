/*
 * Finds and checks the Ed25519 signature over a catalogue envelope and can also produce one.
 * LoadSigningKey sorts the deployed public key file into absent, unusable or usable: absence is
 * decided by lstat alone, then the file is opened, checked through its own descriptor, read under
 * a size cap and decoded. SignatureProblem decodes the signature text and verifies it in one call,
 * and SignEnvelope writes the text that DecodeSignatureText accepts. After each OpenSSL operation
 * the thread's error queue is cleared.
 */
#include "trust/catalogue_signature.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"
#include "tarnivel/deployment.h"
#include "trust/lib_encrypt.h"

namespace tarnivel {
namespace {

// A PEM public key is a few hundred bytes.
constexpr size_t kMaxKeyFileBytes = 16 * 1024;
// Ed25519 signatures are 64 bytes, so signature text of any other decoded length is refused and
// signing checks the length OpenSSL reports.
constexpr size_t kSignatureBytes = 64;

// Encrypted keys are not supported: refuse instead of letting OpenSSL prompt on a terminal.
int RefusePassphrase(char*, int, int, void*) {
  // A negative return makes the decoder fail on an encrypted key instead of prompting.
  return -1;
}

EvpPkeyPtr DecodeEd25519(std::string_view bytes, const char* input_type, const char* structure,
                         int selection) {
  // Empty input is refused before any OpenSSL object is made.
  if (bytes.empty()) return nullptr;
  EVP_PKEY* key = nullptr;
  OsslDecoderCtxPtr decoder(OSSL_DECODER_CTX_new_for_pkey(&key, input_type, structure, "ED25519",
                                                          selection, nullptr, nullptr));
  if (!decoder) return nullptr;
  OSSL_DECODER_CTX_set_pem_password_cb(decoder.get(), RefusePassphrase, nullptr);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t length = bytes.size();
  // OSSL_DECODER_from_data advances `data` and lowers `length` as it consumes input; only a return
  // of 1 counts as decoded.
  const bool decoded = OSSL_DECODER_from_data(decoder.get(), &data, &length) == 1;
  // Taking ownership before any early return frees whatever the decoder stored in `key`, whatever
  // the outcome.
  EvpPkeyPtr owned(key);
  // Nobody reads the reasons; later users of OpenSSL on this thread must not find them.
  ERR_clear_error();
  // EVP_PKEY_is_a guards the result: anything that is not an Ed25519 key comes back null.
  if (!decoded || !owned || !EVP_PKEY_is_a(owned.get(), "ED25519")) return nullptr;
  return owned;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Opens the key file without following a link and without waiting on a device or a pipe, and
// holds it to the owner rule; an empty `problem` when it may be read.
UniqueFd OpenKeyFile(const std::string& path, KeyFileOwners owners, std::string& problem) {
  // Every later check uses fstat on this descriptor, so the file that is checked is the file that
  // is read.
  UniqueFd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) {
    problem = std::string("cannot be opened: ") + std::strerror(errno);
    return file;
  }
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = "is not a regular file";
  } else if (info.st_size <= 0 || static_cast<size_t>(info.st_size) > kMaxKeyFileBytes) {
    problem = "is empty or too large";
  } else if (owners == KeyFileOwners::kThisUserOrRoot && info.st_uid != geteuid() &&
             info.st_uid != 0) {
    problem = "belongs to another user";
  } else if (owners == KeyFileOwners::kThisUserOrRoot && (info.st_mode & (S_IWGRP | S_IWOTH))) {
    problem = "may be written by others";
  }
  // A null handle therefore always comes with a non-empty `problem`, so callers test only the
  // handle.
  if (!problem.empty()) file.reset();
  return file;
}

std::optional<std::string> ReadKeyFile(int fd) {
  // One byte more than the cap lets growth after fstat show: a 20000-byte file fills all 16385
  // bytes and is refused.
  std::string text(kMaxKeyFileBytes + 1, '\0');
  size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t n = read(fd, text.data() + filled, text.size() - filled);
    // An interrupted read is retried, any other error fails the read, and zero means end of file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  if (filled > kMaxKeyFileBytes) return std::nullopt;
  text.resize(filled);
  return text;
}

bool IsAbsent(const std::string& path) {
  struct stat info {};
  // Only ENOENT or ENOTDIR count as absent; other lstat errors, such as a denied search, count as
  // present and so end up unusable, never unsigned. lstat also makes a dangling link present.
  return lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

std::string SigningKeyPath(const std::string& resources_dir) {
  return resources_dir + "/" + deployment::kCatalogueSigningKeyFile;
}

SigningKey LoadSigningKey(const std::string& path, KeyFileOwners owners) {
  SigningKey found;
  if (IsAbsent(path)) return found;
  // Every return after the absence test reports kUnusable with a problem, until the key decodes.
  found.state = SigningKey::State::kUnusable;
  std::string problem;
  const UniqueFd file = OpenKeyFile(path, owners, problem);
  if (!file) {
    found.problem = path + " " + problem;
    return found;
  }
  const std::optional<std::string> text = ReadKeyFile(file.get());
  if (!text) {
    found.problem = path + " cannot be read";
    return found;
  }
  found.key = DecodeSigningPublicKey(*text);
  if (!found.key) {
    found.problem = path + " holds no Ed25519 public key (SubjectPublicKeyInfo PEM)";
    return found;
  }
  found.state = SigningKey::State::kUsable;
  return found;
}

EvpPkeyPtr DecodeSigningPublicKey(std::string_view pem) {
  return DecodeEd25519(pem, "PEM", "SubjectPublicKeyInfo", EVP_PKEY_PUBLIC_KEY);
}

EvpPkeyPtr DecodeSigningPrivateKey(std::string_view bytes) {
  // Null input type and structure let the decoder accept PEM or DER.
  return DecodeEd25519(bytes, nullptr, nullptr, EVP_PKEY_KEYPAIR);
}

std::optional<std::string> DecodeSignatureText(std::string_view text) {
  std::string signature;
  // Trimming drops the line feed SignEnvelope appends; 64 bytes are 88 Base64 characters ending in
  // "==".
  if (!LibEncrypt::Base64Decode(TrimBlanks(text), signature)) return std::nullopt;
  if (signature.size() != kSignatureBytes) return std::nullopt;
  return signature;
}

std::optional<std::string> SignatureProblem(EVP_PKEY* key, std::string_view envelope,
                                            std::string_view signature_text) {
  const std::optional<std::string> signature = DecodeSignatureText(signature_text);
  if (!signature) return "the signature is not the Base64 text of 64 bytes";
  EvpMdCtxPtr context(EVP_MD_CTX_new());
  // Ed25519 hashes the message itself: no digest, and the whole message in one call.
  const bool good =
      context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) == 1 &&
      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                       signature->size(), reinterpret_cast<const unsigned char*>(envelope.data()),
                       envelope.size()) == 1;
  // The queue is cleared whether verification passed or failed.
  ERR_clear_error();
  if (!good) return "the signature does not match the catalogue";
  return std::nullopt;
}

std::optional<std::string> SignEnvelope(EVP_PKEY* key, std::string_view envelope) {
  EvpMdCtxPtr context(EVP_MD_CTX_new());
  unsigned char signature[kSignatureBytes];
  size_t length = sizeof signature;
  // EVP_PKEY_is_a refuses a key of another type before any signing.
  const bool signed_ok = context && EVP_PKEY_is_a(key, "ED25519") &&
                         EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) == 1 &&
                         EVP_DigestSign(context.get(), signature, &length,
                                        reinterpret_cast<const unsigned char*>(envelope.data()),
                                        envelope.size()) == 1 &&
                         length == kSignatureBytes;
  ERR_clear_error();
  if (!signed_ok) return std::nullopt;
  // 4 * ((64 + 2) / 3) + 1 is 89: 88 Base64 characters plus the terminating zero EVP_EncodeBlock
  // writes, which the resize drops.
  std::string text(4 * ((kSignatureBytes + 2) / 3) + 1, '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), signature, kSignatureBytes);
  text.resize(static_cast<size_t>(written));
  return text + "\n";
}

}  // namespace tarnivel
