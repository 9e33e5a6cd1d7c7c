#include "trust/rsa_keys.h"

#include <openssl/err.h>

namespace tarnivel {
namespace {

// Encrypted keys are not supported: refuse instead of letting OpenSSL prompt on a terminal.
int RefusePassphrase(char*, int, int, void*) {
  return -1;
}

EvpPkeyPtr Decode(std::string_view bytes, int selection) {
  if (bytes.empty()) return nullptr;
  EVP_PKEY* key = nullptr;
  OsslDecoderCtxPtr decoder(
      OSSL_DECODER_CTX_new_for_pkey(&key, nullptr, nullptr, "RSA", selection, nullptr, nullptr));
  if (!decoder) return nullptr;
  OSSL_DECODER_CTX_set_pem_password_cb(decoder.get(), RefusePassphrase, nullptr);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t length = bytes.size();
  if (OSSL_DECODER_from_data(decoder.get(), &data, &length) != 1) {
    EVP_PKEY_free(key);
    ERR_clear_error();  // nobody reads the reasons; later OpenSSL users must not find them
    return nullptr;
  }
  return EvpPkeyPtr(key);
}

}  // namespace

EvpPkeyPtr DecodeRsaPrivateKey(std::string_view bytes) {
  return Decode(bytes, EVP_PKEY_KEYPAIR);
}

EvpPkeyPtr DecodeRsaPublicKey(std::string_view bytes) {
  if (EvpPkeyPtr key = Decode(bytes, EVP_PKEY_PUBLIC_KEY)) return key;
  return Decode(bytes, EVP_PKEY_KEYPAIR);
}

}  // namespace tarnivel
