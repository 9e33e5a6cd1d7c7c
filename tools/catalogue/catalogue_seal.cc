/*
 * Builds the sealed catalogue envelope from fresh or given key material. The material is
 * RSA-encrypted with PKCS#1 v1.5 padding. RepeatKeyMaterial also expands it to 64 bytes, which key
 * the AES-256-CBC encryption of the document. The RSA block and the cipher text are then joined
 * and Base64-encoded. Seal checks the material length before any encryption and cleanses the
 * expanded bytes whether or not the document encrypts. Any failure yields no value rather than a
 * partial envelope.
 */
#include "tools/catalogue/catalogue_seal.h"

#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <limits>

#include "base/openssl_handles.h"
#include "trust/lib_encrypt.h"
#include "trust/secret_bytes.h"

namespace tarnivel::tools {
namespace {

std::optional<std::string> EncryptMaterial(EVP_PKEY* public_key, const SecretBytes& material) {
  EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, public_key, nullptr));
  if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
    return std::nullopt;
  }
  size_t length = 0;
  // The first call passes no buffer and only learns the maximum output size. The second call
  // writes into a block of that size and may report fewer bytes, hence the resize.
  if (EVP_PKEY_encrypt(context.get(), nullptr, &length, material.data(), material.size()) != 1) {
    return std::nullopt;
  }
  std::string block(length, '\0');
  if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(block.data()), &length,
                       material.data(), material.size()) != 1) {
    return std::nullopt;
  }
  block.resize(length);
  return block;
}

std::optional<std::string> EncryptDocument(std::string_view document,
                                           const unsigned char (&derived)[64]) {
  // Keeps the int length handed to OpenSSL, plus the padding it adds, within int range.
  if (document.size() > static_cast<size_t>(std::numeric_limits<int>::max()) - 32) {
    return std::nullopt;
  }
  EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, derived, derived) != 1) {
    return std::nullopt;
  }
  std::string cipher_text(document.size() + EVP_MAX_BLOCK_LENGTH, '\0');
  auto* out = reinterpret_cast<unsigned char*>(cipher_text.data());
  int produced = 0;
  int final_length = 0;
  if (EVP_EncryptUpdate(context.get(), out, &produced,
                        reinterpret_cast<const unsigned char*>(document.data()),
                        static_cast<int>(document.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), out + produced, &final_length) != 1) {
    return std::nullopt;
  }
  cipher_text.resize(static_cast<size_t>(produced + final_length));
  return cipher_text;
}

std::optional<std::string> Seal(EVP_PKEY* public_key, std::string_view document,
                                const SecretBytes& material) {
  const int block_size = EVP_PKEY_get_size(public_key);
  // PKCS#1 v1.5 padding uses 11 bytes of the RSA block. A 2048-bit key (block size 256) therefore
  // carries 1 to 245 bytes of material.
  if (material.size() == 0 || block_size <= 11 ||
      material.size() > static_cast<size_t>(block_size) - 11) {
    return std::nullopt;
  }
  std::optional<std::string> block = EncryptMaterial(public_key, material);
  if (!block) return std::nullopt;
  unsigned char derived[64];
  RepeatKeyMaterial(material.data(), material.size(), derived);
  std::optional<std::string> cipher_text = EncryptDocument(document, derived);
  OPENSSL_cleanse(derived, sizeof derived);
  if (!cipher_text) return std::nullopt;
  // RSA output is as long as the key's size, so the two parts are joined with no separator.
  return Base64Encode(*block + *cipher_text);
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  // Four characters per three input bytes, rounded up, plus one for the NUL that EVP_EncodeBlock
  // writes. For example, 5 bytes need 8 characters and a 9-byte buffer, and the resize drops the
  // NUL. Empty input leaves a 1-byte buffer, length 0, and an empty string.
  std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}

std::optional<std::string> SealCatalogue(EVP_PKEY* public_key, std::string_view document,
                                         size_t material_length) {
  if (material_length == 0 || material_length > 4096) return std::nullopt;
  SecretBytes material(material_length);
  if (RAND_bytes(material.data(), static_cast<int>(material.size())) != 1) return std::nullopt;
  return Seal(public_key, document, material);
}

std::optional<std::string> SealCatalogueWithMaterial(EVP_PKEY* public_key,
                                                     std::string_view document,
                                                     std::string_view material) {
  SecretBytes bytes(material.size());
  std::copy(material.begin(), material.end(), bytes.data());
  return Seal(public_key, document, bytes);
}

}  // namespace tarnivel::tools
