#include "catalogue/lib_encrypt.h"

#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/params.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/paths.h"
#include "catalogue/rsa_keys.h"
#include "tarnivel/deployment.h"

namespace tarnivel {
namespace {

// A private key file is a few kilobytes; anything far larger is not one.
constexpr off_t kMaxKeyFileBytes = 64 * 1024;

// The whole file, wiped from memory by its owner; empty when unreadable or implausibly large.
// Read without stream buffers, which would keep a copy of the key that nobody wipes.
void ReadKeyFile(const std::string& path, SecretBytes& contents) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      info.st_size <= kMaxKeyFileBytes) {
    contents.resize(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    while (filled < contents.size()) {
      const ssize_t n = read(fd, contents.data() + filled, contents.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      filled += static_cast<size_t>(n);
    }
    contents.resize(filled);
  }
  close(fd);
}

bool DecryptKeyMaterial(EVP_PKEY* key, const unsigned char* block, size_t block_size,
                        SecretBytes& material) {
  EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
    return false;
  }
  // Newer OpenSSL releases answer a bad block with random material instead of an error; a wrong
  // key must fail here, as the envelope's readers expect. Older releases ignore the parameter.
  unsigned int implicit_rejection = 0;
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_uint("implicit-rejection", &implicit_rejection),
                               OSSL_PARAM_construct_end()};
  EVP_PKEY_CTX_set_params(context.get(), params);
  size_t length = 0;
  if (EVP_PKEY_decrypt(context.get(), nullptr, &length, block, block_size) != 1) return false;
  material.resize(length);
  if (EVP_PKEY_decrypt(context.get(), material.data(), &length, block, block_size) != 1) {
    return false;
  }
  material.resize(length);
  return length > 0;
}

// How EVP_DecodeBlock treats each byte, learnt from EVP_DecodeBlock itself: which bytes it skips
// at the start of a text, which it drops at the end, which it decodes.
struct Base64Classes {
  bool leading_skipped[256] = {};
  bool trailing_dropped[256] = {};
  bool decodable[256] = {};
  // True when no decodable byte is also skipped or dropped, so that decoding a text in slices
  // gives what decoding it whole gives.
  bool sliceable = true;

  Base64Classes() {
    unsigned char out[8];
    for (int c = 0; c < 256; ++c) {
      const auto byte = static_cast<unsigned char>(c);
      const unsigned char at_start[] = {byte, 'A', 'A', 'A', 'A'};
      const unsigned char at_end[] = {'A', 'A', 'A', 'A', byte};
      const unsigned char inside[] = {'A', 'A', byte, 'A'};
      leading_skipped[c] = EVP_DecodeBlock(out, at_start, 5) == 3;
      trailing_dropped[c] = EVP_DecodeBlock(out, at_end, 5) == 3;
      decodable[c] = EVP_DecodeBlock(out, inside, 4) == 3;
      if (decodable[c] && (leading_skipped[c] || trailing_dropped[c])) sliceable = false;
    }
  }
};

const Base64Classes& Classes() {
  static const Base64Classes classes;
  return classes;
}

// The part of a Base64 text that carries data, as EVP_DecodeBlock on the whole text sees it:
// the bytes it skips at the start and drops at the end are left out, and the length and padding
// rules are applied. Whether every byte inside decodes is found out while decoding.
struct Base64Text {
  size_t begin = 0;
  size_t end = 0;  // end - begin is a multiple of 4
  size_t decoded_size = 0;
};

constexpr size_t kSliceChars = 64 * 1024;

// The byte at `offset`, read through a small window.
class ByteReader {
 public:
  explicit ByteReader(const EnvelopeText& text) : text_(text) {}
  std::optional<unsigned char> At(size_t offset) {
    if (offset < window_begin_ || offset >= window_begin_ + window_.size()) {
      constexpr size_t kWindow = 4096;
      const size_t begin = offset >= kWindow / 2 ? offset - kWindow / 2 : 0;
      const std::optional<std::string_view> piece =
          text_.Piece(begin, std::min(kWindow, text_.size() - begin), scratch_);
      if (!piece) return std::nullopt;
      window_begin_ = begin;
      window_ = *piece;
    }
    return static_cast<unsigned char>(window_[offset - window_begin_]);
  }

 private:
  const EnvelopeText& text_;
  std::string scratch_;
  size_t window_begin_ = 0;
  std::string_view window_;
};

std::optional<Base64Text> CheckBase64(const EnvelopeText& text) {
  const size_t size = text.size();
  if (size % 4 != 0) return std::nullopt;
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  if (size == 0) return Base64Text{};
  ByteReader reader(text);
  const auto last = reader.At(size - 1);
  const auto second_last = reader.At(size - 2);
  const auto third_last = reader.At(size - 3);
  if (!last || !second_last || !third_last) return std::nullopt;
  size_t padding = 0;
  if (*last == '=') {
    padding = *second_last == '=' ? 2 : 1;
    if (padding == 2 && *third_last == '=') return std::nullopt;
  }
  const Base64Classes& classes = Classes();
  size_t begin = 0;
  size_t end = size;
  for (std::optional<unsigned char> byte; begin < end; ++begin) {
    if (!(byte = reader.At(begin))) return std::nullopt;
    if (!classes.leading_skipped[*byte]) break;
  }
  for (std::optional<unsigned char> byte; end - begin > 3; --end) {
    if (!(byte = reader.At(end - 1))) return std::nullopt;
    if (!classes.trailing_dropped[*byte]) break;
  }
  if ((end - begin) % 4 != 0) return std::nullopt;
  const size_t decoded = (end - begin) / 4 * 3;
  if (decoded < padding) return std::nullopt;
  return Base64Text{begin, end, decoded - padding};
}

// Decodes a checked text in slices, handing each slice's bytes to `consume` (the padding bytes at
// the end left out). A slice that begins and ends with a decodable byte is decoded by
// EVP_DecodeBlock exactly as within the whole text: nothing is skipped or dropped, and every
// byte is checked. False when a byte does not decode or cannot be read (slices before it have
// been handed on) or when `consume` stops.
bool DecodeBase64Slices(const EnvelopeText& envelope, const Base64Text& text,
                        const std::function<bool(const unsigned char*, size_t)>& consume) {
  const Base64Classes& classes = Classes();
  const size_t length = text.end - text.begin;
  const size_t slice_chars = classes.sliceable ? kSliceChars : length;
  std::vector<unsigned char> slice(std::min(slice_chars, length) / 4 * 3 + 3);
  std::string scratch;
  size_t remaining = text.decoded_size;
  for (size_t offset = 0; offset < length && remaining > 0; offset += slice_chars) {
    const size_t chars = std::min(slice_chars, length - offset);
    const std::optional<std::string_view> piece =
        envelope.Piece(text.begin + offset, chars, scratch);
    if (!piece || piece->size() != chars) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece->data());
    if (!classes.decodable[bytes[0]] || !classes.decodable[bytes[chars - 1]]) return false;
    const int produced = EVP_DecodeBlock(slice.data(), bytes, static_cast<int>(chars));
    if (produced < 0) return false;
    const size_t usable = std::min(static_cast<size_t>(produced), remaining);
    remaining -= usable;
    if (!consume(slice.data(), usable)) return false;
  }
  return true;
}

// Takes the decoded envelope as it comes: the RSA block first, then the AES text, decrypted
// slice by slice into the sink.
class EnvelopeDecryptor {
 public:
  EnvelopeDecryptor(EVP_PKEY* key, size_t block_size, const PlainTextSink& sink)
      : key_(key), block_(block_size), sink_(sink) {}
  ~EnvelopeDecryptor() { OPENSSL_cleanse(derived_, sizeof derived_); }
  EnvelopeDecryptor(const EnvelopeDecryptor&) = delete;
  EnvelopeDecryptor& operator=(const EnvelopeDecryptor&) = delete;

  bool Consume(const unsigned char* bytes, size_t length) {
    while (length > 0 && block_filled_ < block_.size()) {
      const size_t take = std::min(length, block_.size() - block_filled_);
      std::copy(bytes, bytes + take, block_.data() + block_filled_);
      block_filled_ += take;
      bytes += take;
      length -= take;
      if (block_filled_ == block_.size() && !StartCipher()) return false;
    }
    if (length == 0) return true;
    cipher_bytes_ += length;
    if (length > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    plain_.resize(length + EVP_MAX_BLOCK_LENGTH);
    int produced = 0;
    if (EVP_DecryptUpdate(cipher_.get(), plain_.data(), &produced, bytes,
                          static_cast<int>(length)) != 1) {
      failed_tail_ = true;
      return true;
    }
    return Emit(static_cast<size_t>(produced));
  }

  // True when an RSA block opened and cipher text followed it; the final block's text is
  // added when its padding is sound.
  bool Finish() {
    if (!cipher_ || cipher_bytes_ == 0) return false;
    if (failed_tail_) return true;
    plain_.resize(EVP_MAX_BLOCK_LENGTH);
    int produced = 0;
    if (EVP_DecryptFinal_ex(cipher_.get(), plain_.data(), &produced) != 1) return true;
    Emit(static_cast<size_t>(produced));
    return true;
  }

 private:
  bool StartCipher() {
    SecretBytes material;
    if (!DecryptKeyMaterial(key_, block_.data(), block_.size(), material)) return false;
    RepeatKeyMaterial(material.data(), material.size(), derived_);
    cipher_.reset(EVP_CIPHER_CTX_new());
    return cipher_ &&
           EVP_DecryptInit_ex(cipher_.get(), EVP_aes_256_cbc(), nullptr, derived_, derived_) == 1;
  }

  bool Emit(size_t length) {
    if (length == 0) return true;
    return sink_(std::string_view(reinterpret_cast<const char*>(plain_.data()), length));
  }

  EVP_PKEY* key_;
  std::vector<unsigned char> block_;
  size_t block_filled_ = 0;
  const PlainTextSink& sink_;
  unsigned char derived_[64] = {};
  EvpCipherCtxPtr cipher_;
  std::vector<unsigned char> plain_;
  size_t cipher_bytes_ = 0;
  bool failed_tail_ = false;
};

}  // namespace

void RepeatKeyMaterial(const unsigned char* material, size_t length, unsigned char (&buffer)[64]) {
  for (size_t i = 0; i < sizeof buffer; ++i) buffer[i] = material[i % length];
}

LibEncrypt::LibEncrypt(std::string_view private_key) : key_(DecodeRsaPrivateKey(private_key)) {}

std::string LibEncrypt::DeployedKeyPath() {
  return paths::ResourcesDir() + "/" + deployment::kCatalogueKeyFile;
}

std::shared_ptr<const LibEncrypt> LibEncrypt::Deployed() {
  // One decryptor per key path: a deployment has one, while tests may point the resources folder
  // elsewhere between cases.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const LibEncrypt>> loaded;
  const std::string path = DeployedKeyPath();
  std::lock_guard lock(mutex);
  auto found = loaded.find(path);
  if (found != loaded.end()) return found->second;
  SecretBytes contents;
  ReadKeyFile(path, contents);
  auto decryptor = std::make_shared<const LibEncrypt>(
      std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()));
  loaded.emplace(path, decryptor);
  return decryptor;
}

size_t LibEncrypt::rsa_block_size() const {
  if (!key_) return 0;
  const int size = EVP_PKEY_get_size(key_.get());
  return size > 0 ? static_cast<size_t>(size) : 0;
}

bool LibEncrypt::Base64Decode(std::string_view text, std::string& decoded) {
  decoded.clear();
  const EnvelopeInMemory envelope(text);
  const std::optional<Base64Text> checked = CheckBase64(envelope);
  if (!checked) return false;
  decoded.reserve(checked->decoded_size);
  const bool complete =
      DecodeBase64Slices(envelope, *checked, [&decoded](const unsigned char* bytes, size_t length) {
        decoded.append(reinterpret_cast<const char*>(bytes), length);
        return true;
      });
  if (!complete) decoded.clear();
  return complete;
}

std::string LibEncrypt::DecryptConfig(std::string_view envelope) const {
  std::string plain;
  const bool opened = Open(EnvelopeInMemory(envelope), [&plain](std::string_view piece) {
    plain.append(piece);
    return true;
  });
  if (!opened) plain.clear();
  return plain;
}

bool LibEncrypt::Open(const EnvelopeText& envelope, const PlainTextSink& sink) const {
  const size_t block_size = rsa_block_size();
  if (block_size == 0) return false;
  const std::optional<Base64Text> checked = CheckBase64(envelope);
  if (!checked || checked->decoded_size <= block_size) return false;
  EnvelopeDecryptor decryptor(key_.get(), block_size, sink);
  const bool decoded = DecodeBase64Slices(envelope, *checked,
                                          [&decryptor](const unsigned char* bytes, size_t length) {
                                            return decryptor.Consume(bytes, length);
                                          });
  const bool opened = decoded && decryptor.Finish();
  // Failures leave reasons on this thread's OpenSSL error queue; nobody reads them, and a later
  // user of OpenSSL on this thread must not find them.
  ERR_clear_error();
  return opened;
}

}  // namespace tarnivel
