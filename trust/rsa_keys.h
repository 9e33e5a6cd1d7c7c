// Reading the catalogue's RSA keys from their files' bytes.
#pragma once

#include <string_view>

#include "base/openssl_handles.h"

namespace tarnivel {

// An RSA private key from DER or PEM (PKCS#1 or PKCS#8, unencrypted); null otherwise.
EvpPkeyPtr DecodeRsaPrivateKey(std::string_view bytes);
// An RSA public key from DER or PEM (SubjectPublicKeyInfo or PKCS#1), or the public half of a
// private key; null otherwise.
EvpPkeyPtr DecodeRsaPublicKey(std::string_view bytes);

}  // namespace tarnivel
