// Opening the catalogue envelope: Base64 text of an RSA block carrying fresh key material,
// followed by the document in AES-256-CBC under a key and IV derived from that material.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/openssl_handles.h"
#include "trust/secret_bytes.h"

namespace tarnivel {

class LibEncrypt {
 public:
  // A decryptor over an RSA private key given as DER (PKCS#1 or PKCS#8) or PEM. A key that does
  // not load leaves a decryptor that opens nothing.
  explicit LibEncrypt(std::string_view private_key);

  // The deployment's decryptor, its key read once from the resources folder and shared read-only
  // by every caller. Never null; without a usable key file it opens nothing.
  static std::shared_ptr<const LibEncrypt> Deployed();
  // The decryptor of the key file at `path`, read once and shared in the same way.
  static std::shared_ptr<const LibEncrypt> ForKeyFile(const std::string& path);
  // Where the deployment's key file lies.
  static std::string DeployedKeyPath();

  // Strict Base64: the length must be a multiple of 4 and every character inside the text must
  // belong to the alphabet. False when the text is not acceptable.
  static bool Base64Decode(std::string_view text, std::string& decoded);

  // The plain document inside `envelope`, or empty text when it cannot be opened. A damaged
  // final AES block keeps the text of the blocks before it.
  std::string DecryptConfig(std::string_view envelope) const;

  bool has_key() const { return key_ != nullptr; }
  // The RSA block size in bytes (the modulus size); 0 without a key.
  size_t rsa_block_size() const;

 private:
  EvpPkeyPtr key_;
};

// Fills the 64-byte derivation buffer by repeating `material` (which must not be empty).
void RepeatKeyMaterial(const unsigned char* material, size_t length, unsigned char (&buffer)[64]);

}  // namespace tarnivel
