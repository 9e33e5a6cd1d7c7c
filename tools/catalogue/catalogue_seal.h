// Sealing a catalogue document into the envelope the assistant opens (deployment side only: the
// assistant itself never encrypts).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <openssl/evp.h>

namespace tarnivel::tools {

// Default length of the fresh key material carried in the RSA block.
inline constexpr size_t kDefaultMaterialLength = 32;

// Base64 (one unbroken line, no line end) of: the RSA block with `material_length` fresh random
// bytes under `public_key` (PKCS#1 v1.5), then `document` in AES-256-CBC with PKCS#7 padding,
// key and IV derived from the material. No value when the length does not fit the key (1 to the
// block size - 11) or OpenSSL fails.
std::optional<std::string> SealCatalogue(EVP_PKEY* public_key, std::string_view document,
                                         size_t material_length = kDefaultMaterialLength);

// The same with the given material instead of fresh random bytes (fixed vectors for tests).
std::optional<std::string> SealCatalogueWithMaterial(EVP_PKEY* public_key,
                                                     std::string_view document,
                                                     std::string_view material);

// Plain Base64 of `bytes` in one line.
std::string Base64Encode(std::string_view bytes);

}  // namespace tarnivel::tools
