#include "catalogue/lib_encrypt.h"

#include <openssl/rsa.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>

#include "catalogue/rsa_keys.h"
#include "platform/paths.h"
#include "tarnivel/deployment.h"

namespace tarnivel {
namespace {

// A private key file is a few kilobytes; anything far larger is not one.
constexpr std::streamoff kMaxKeyFileBytes = 64 * 1024;

// The whole file, wiped from memory by its owner; empty when unreadable or implausibly large.
void ReadKeyFile(const std::string& path, SecretBytes& contents) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return;
  const std::streamoff size = file.tellg();
  if (size <= 0 || size > kMaxKeyFileBytes) return;
  contents.resize(static_cast<size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(contents.data()), size)) contents.resize(0);
}

bool DecryptKeyMaterial(EVP_PKEY* key, const unsigned char* block, size_t block_size,
                        SecretBytes& material) {
  EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
    return false;
  }
  // Newer OpenSSL releases answer a bad block with random material instead of an error; a wrong
  // key must fail here, as the envelope's readers expect. Older releases lack the switch.
  EVP_PKEY_CTX_ctrl_str(context.get(), "rsa_pkcs1_implicit_rejection", "0");
  size_t length = 0;
  if (EVP_PKEY_decrypt(context.get(), nullptr, &length, block, block_size) != 1) return false;
  material.resize(length);
  if (EVP_PKEY_decrypt(context.get(), material.data(), &length, block, block_size) != 1) {
    return false;
  }
  material.resize(length);
  return length > 0;
}

// AES-256-CBC with PKCS#7 padding, in place; the length of the plain text. A final block that
// fails keeps what came before it.
size_t DecryptDocumentInPlace(unsigned char* text, size_t length,
                              const unsigned char (&derived)[64]) {
  // One update call: EVP decrypts in place only while it holds no block back from an earlier
  // call. The body limit keeps every envelope far below INT_MAX.
  if (length > static_cast<size_t>(std::numeric_limits<int>::max())) return 0;
  EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, derived, derived) != 1) {
    return 0;
  }
  int produced = 0;
  if (EVP_DecryptUpdate(context.get(), text, &produced, text, static_cast<int>(length)) != 1) {
    return 0;
  }
  size_t total = static_cast<size_t>(produced);
  if (EVP_DecryptFinal_ex(context.get(), text + total, &produced) == 1) {
    total += static_cast<size_t>(produced);
  }
  return total;
}

// Strict Base64 into `out` (room for 3/4 of the text); the decoded length, or none.
std::optional<size_t> DecodeBase64(std::string_view text, unsigned char* out) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  if (text.empty()) return 0;
  size_t padding = 0;
  if (text.back() == '=') {
    padding = text[text.size() - 2] == '=' ? 2 : 1;
    if (padding == 2 && text[text.size() - 3] == '=') return std::nullopt;
  }
  const int length = EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0 || static_cast<size_t>(length) < padding) return std::nullopt;
  return static_cast<size_t>(length) - padding;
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
  decoded.assign(text.size() / 4 * 3 + 3, '\0');
  const std::optional<size_t> length =
      DecodeBase64(text, reinterpret_cast<unsigned char*>(decoded.data()));
  decoded.resize(length.value_or(0));
  return length.has_value();
}

std::string LibEncrypt::DecryptConfig(std::string_view envelope) const {
  return std::string(Open(envelope).view());
}

PlainDocument LibEncrypt::Open(std::string_view envelope) const {
  const size_t block_size = rsa_block_size();
  if (block_size == 0) return {};
  auto decoded = std::make_unique_for_overwrite<unsigned char[]>(envelope.size() / 4 * 3 + 3);
  const std::optional<size_t> decoded_size = DecodeBase64(envelope, decoded.get());
  if (!decoded_size || *decoded_size < block_size) return {};

  SecretBytes material;
  if (!DecryptKeyMaterial(key_.get(), decoded.get(), block_size, material)) return {};
  if (*decoded_size == block_size) return {};

  unsigned char derived[64];
  RepeatKeyMaterial(material.data(), material.size(), derived);
  material.Wipe();
  const size_t plain_size =
      DecryptDocumentInPlace(decoded.get() + block_size, *decoded_size - block_size, derived);
  OPENSSL_cleanse(derived, sizeof derived);
  return PlainDocument(std::move(decoded), block_size, plain_size);
}

}  // namespace tarnivel
