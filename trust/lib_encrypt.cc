#include "trust/lib_encrypt.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rsa.h>

#include <limits>
#include <map>
#include <mutex>
#include <optional>

#include "base/large_buffer.h"
#include "base/paths.h"
#include "base/regular_file.h"
#include "tarnivel/deployment.h"
#include "trust/rsa_keys.h"

namespace tarnivel {
namespace {

// A private key file is a few kilobytes; anything far larger is not one.
constexpr size_t kMaxKeyFileBytes = 64 * 1024;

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

// The AES key (its first 32 bytes) and IV (its first 16), wiped when done with.
struct DerivedKey {
  unsigned char bytes[64] = {};
  DerivedKey() = default;
  ~DerivedKey() { OPENSSL_cleanse(bytes, sizeof bytes); }
  DerivedKey(const DerivedKey&) = delete;
  DerivedKey& operator=(const DerivedKey&) = delete;
};

bool OpenKeyBlock(EVP_PKEY* key, const unsigned char* block, size_t block_size,
                  DerivedKey& derived) {
  SecretBytes material;
  if (!DecryptKeyMaterial(key, block, block_size, material)) return false;
  RepeatKeyMaterial(material.data(), material.size(), derived.bytes);
  return true;
}

// The number of "=" that pad `text`, when its length and padding are acceptable. EVP_DecodeBlock
// takes a text of 4n characters to 3n bytes, the padding's zero bytes included.
std::optional<size_t> Base64Padding(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  if (text.empty() || text.back() != '=') return 0;
  if (text[text.size() - 2] != '=') return 1;
  if (text[text.size() - 3] == '=') return std::nullopt;
  return 2;
}

// Decodes `text`, whose padding Base64Padding gave, into `out` (room for 3 bytes per 4
// characters); the number of bytes it carries. EVP_DecodeBlock skips blanks at the start and
// drops blanks and line ends at the end, and refuses any other byte outside the alphabet.
std::optional<size_t> DecodeBase64(std::string_view text, size_t padding, unsigned char* out) {
  if (text.empty()) return 0;
  const int produced = EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
  if (produced < 0 || static_cast<size_t>(produced) < padding) return std::nullopt;
  return static_cast<size_t>(produced) - padding;
}

// Decrypts the `length` bytes at `text` where they lie, which EVP allows for a context that has
// processed whole blocks (here none yet); `text` has room for one more block after them, as
// EVP_DecryptUpdate asks of its output. The plain text's length; a final block whose padding is
// not sound is left out.
std::optional<size_t> DecryptInPlace(const DerivedKey& derived, unsigned char* text,
                                     size_t length) {
  const EvpCipherCtxPtr cipher(EVP_CIPHER_CTX_new());
  if (!cipher || EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_cbc(), nullptr, derived.bytes,
                                    derived.bytes) != 1) {
    return std::nullopt;
  }
  int produced = 0;
  if (EVP_DecryptUpdate(cipher.get(), text, &produced, text, static_cast<int>(length)) != 1) {
    return std::nullopt;
  }
  int last = 0;
  if (EVP_DecryptFinal_ex(cipher.get(), text + produced, &last) != 1) last = 0;
  return static_cast<size_t>(produced) + static_cast<size_t>(last);
}

// The envelope decoded into one buffer, which the AES text is then decrypted in: a catalogue
// is held as Base64 text and one buffer of its bytes, never more. Empty when it does not open.
std::string OpenEnvelope(EVP_PKEY* key, size_t block_size, std::string_view envelope) {
  const std::optional<size_t> padding = Base64Padding(envelope);
  if (!padding) return {};
  const size_t room = envelope.size() / 4 * 3 + EVP_MAX_BLOCK_LENGTH;
  std::string buffer;
  ReserveMappedIn(buffer, room);
  buffer.resize(room);
  auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
  const std::optional<size_t> decoded = DecodeBase64(envelope, *padding, bytes);
  if (!decoded || *decoded <= block_size) return {};
  DerivedKey derived;
  if (!OpenKeyBlock(key, bytes, block_size, derived)) return {};
  const std::optional<size_t> plain =
      DecryptInPlace(derived, bytes + block_size, *decoded - block_size);
  if (!plain) return {};
  buffer.resize(block_size + *plain);
  buffer.erase(0, block_size);
  return buffer;
}

}  // namespace

void RepeatKeyMaterial(const unsigned char* material, size_t length, unsigned char (&buffer)[64]) {
  for (size_t i = 0; i < sizeof buffer; ++i) buffer[i] = material[i % length];
}

LibEncrypt::LibEncrypt(std::string_view private_key) : key_(DecodeRsaPrivateKey(private_key)) {}

std::string LibEncrypt::DeployedKeyPath() {
  return paths::ResourcesDir() + "/" + deployment::kCatalogueKeyFile;
}

std::shared_ptr<const LibEncrypt> LibEncrypt::Deployed() {
  return ForKeyFile(DeployedKeyPath());
}

std::shared_ptr<const LibEncrypt> LibEncrypt::ForKeyFile(const std::string& path) {
  // One decryptor per key path: a deployment has one, while tests may point the resources folder
  // elsewhere between cases.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const LibEncrypt>> loaded;
  std::lock_guard lock(mutex);
  auto found = loaded.find(path);
  if (found != loaded.end()) return found->second;
  // Read without stream buffers, which would keep a copy of the key that nobody wipes.
  SecretBytes contents;
  ReadRegularFile(path, kMaxKeyFileBytes, contents);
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
  const std::optional<size_t> padding = Base64Padding(text);
  if (!padding) return false;
  decoded.resize(text.size() / 4 * 3);
  const std::optional<size_t> length =
      DecodeBase64(text, *padding, reinterpret_cast<unsigned char*>(decoded.data()));
  decoded.resize(length.value_or(0));
  return length.has_value();
}

std::string LibEncrypt::DecryptConfig(std::string_view envelope) const {
  const size_t block_size = rsa_block_size();
  if (block_size == 0) return {};
  std::string plain = OpenEnvelope(key_.get(), block_size, envelope);
  // Failures leave reasons on this thread's OpenSSL error queue; nobody reads them, and a later
  // user of OpenSSL on this thread must not find them.
  ERR_clear_error();
  return plain;
}

}  // namespace tarnivel
