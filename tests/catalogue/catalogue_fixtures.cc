/*
 * Builds keys, key files and sealed catalogue envelopes for the catalogue tests with OpenSSL. RSA
 * keys for sealing and Ed25519 keys for signing are generated once per size or index and held in
 * function-local static maps for the rest of the process, so callers passing the same argument
 * share one key, which the map owns. Encode turns a key into the DER or PEM text that the tool and
 * the bridge read. RawEnvelope assembles an envelope by hand, while SealForTests uses the tool's
 * own sealing code. MakeResourcesFolder and DeploySigningKey write the files a bridge run looks
 * for.
 */
#include "tests/catalogue/catalogue_fixtures.h"

#include <openssl/encoder.h>
#include <openssl/rsa.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "base/openssl_handles.h"
#include "tarnivel/deployment.h"
#include "tests/support/temp_home.h"
#include "tools/catalogue/catalogue_seal.h"

namespace tarnivel::testing {
namespace {

// selection picks the key pair or only the public part, type picks DER or PEM, and structure picks
// the framing. The smart handle takes OpenSSL's buffer before the failure check, so the buffer is
// freed on both paths.
std::string Encode(EVP_PKEY* key, int selection, const char* type, const char* structure) {
  const OsslEncoderCtxPtr encoder(
      OSSL_ENCODER_CTX_new_for_pkey(key, selection, type, structure, nullptr));
  unsigned char* encoded = nullptr;
  size_t length = 0;
  const bool done = encoder && OSSL_ENCODER_to_data(encoder.get(), &encoded, &length) == 1;
  const OpenSslMemoryPtr<unsigned char> data(encoded);
  if (!done) throw std::runtime_error("cannot encode the test key");
  return std::string(reinterpret_cast<char*>(data.get()), length);
}

// Two calls: the first encrypt with a null output only reports the size, then the block is
// allocated, filled and trimmed to the length written. PKCS#1 v1.5 padding caps the material at
// the key's byte size minus 11, e.g. 256 - 11 = 245 for a 2048-bit key.
std::string RsaEncrypt(EVP_PKEY* key, std::string_view material) {
  EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  size_t length = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(material.data());
  if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_encrypt(context.get(), nullptr, &length, in, material.size()) != 1) {
    throw std::runtime_error("cannot encrypt the test material");
  }
  std::string block(length, '\0');
  EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(block.data()), &length, in,
                   material.size());
  block.resize(length);
  return block;
}

// AES-256-CBC reads 32 key bytes and 16 IV bytes from the given pointers, so the views must be at
// least that long. With pad false the document length must be a multiple of 16. The 32 spare
// output bytes exceed one 16-byte padding block.
std::string AesEncrypt(std::string_view document, std::string_view key, std::string_view iv,
                       bool pad) {
  EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
  EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                     reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_CIPHER_CTX_set_padding(context.get(), pad ? 1 : 0);
  std::string out(document.size() + 32, '\0');
  int produced = 0;
  int final_length = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  EVP_EncryptUpdate(context.get(), bytes, &produced,
                    reinterpret_cast<const unsigned char*>(document.data()),
                    static_cast<int>(document.size()));
  EVP_EncryptFinal_ex(context.get(), bytes + produced, &final_length);
  out.resize(static_cast<size_t>(produced + final_length));
  return out;
}

}  // namespace

// Generation runs once per key size for the whole process, which keeps slow RSA key generation out
// of each test; the default size comes from the header.
EVP_PKEY* TestKey(int bits) {
  static std::map<int, EvpPkeyPtr> keys;
  EvpPkeyPtr& key = keys[bits];
  if (!key) key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
  if (!key) throw std::runtime_error("cannot generate a test key");
  return key.get();
}

// For RSA, "type-specific" DER is the PKCS#1 structure and "PrivateKeyInfo" PEM is PKCS#8, so the
// tests cover both private forms.
std::string PrivateKeyDer(EVP_PKEY* key) {
  return Encode(key, EVP_PKEY_KEYPAIR, "DER", "type-specific");
}
std::string PrivateKeyPem(EVP_PKEY* key) {
  return Encode(key, EVP_PKEY_KEYPAIR, "PEM", "PrivateKeyInfo");
}
std::string PublicKeyPem(EVP_PKEY* key) {
  return Encode(key, EVP_PKEY_PUBLIC_KEY, "PEM", "SubjectPublicKeyInfo");
}
std::string PublicKeyDer(EVP_PKEY* key) {
  return Encode(key, EVP_PKEY_PUBLIC_KEY, "DER", "type-specific");
}

// A plain concatenation with no Base64 and no length field: the RSA block comes first, followed
// directly by the AES ciphertext.
std::string RawEnvelope(EVP_PKEY* key, std::string_view material, std::string_view document,
                        std::string_view aes_key, std::string_view aes_iv, bool pad) {
  return RsaEncrypt(key, material) + AesEncrypt(document, aes_key, aes_iv, pad);
}

std::string Base64(std::string_view bytes) {
  return tools::Base64Encode(bytes);
}

// Seals with the default test key, the same key MakeResourcesFolder deploys, so a bridge started
// on that folder can open the result.
std::string SealForTests(std::string_view document) {
  std::optional<std::string> envelope = tools::SealCatalogue(TestKey(), document);
  if (!envelope) throw std::runtime_error("cannot seal the test document");
  return *envelope;
}

// A bridge run needs both files: the page at resource/index.html and the private key in DER under
// the deployment's key file name.
void MakeResourcesFolder(const std::string& dir) {
  WriteFile(dir + "/resource/index.html", "<!doctype html><meta charset=\"utf-8\"><p>page</p>\n");
  WriteFile(dir + "/" + deployment::kCatalogueKeyFile, PrivateKeyDer(TestKey()));
}

// Each index gives an independent Ed25519 key, so index 1 serves as a wrong key; Ed25519
// generation takes no size.
EVP_PKEY* TestSigningKey(int which) {
  static std::map<int, EvpPkeyPtr> keys;
  EvpPkeyPtr& key = keys[which];
  if (!key) key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) throw std::runtime_error("cannot generate a test signing key");
  return key.get();
}

std::string SigningPublicKeyPem(EVP_PKEY* key) {
  return Encode(key, EVP_PKEY_PUBLIC_KEY, "PEM", "SubjectPublicKeyInfo");
}
std::string SigningPrivateKeyPem(EVP_PKEY* key) {
  return Encode(key, EVP_PKEY_KEYPAIR, "PEM", "PrivateKeyInfo");
}

// Ed25519 signs the bytes in one pass with no separate digest, which is why the digest argument is
// null; its signature is 64 bytes and fits the fixed buffer. The result is one Base64 line ending
// in a newline.
std::string SignForTests(std::string_view envelope, EVP_PKEY* key) {
  EvpMdCtxPtr context(EVP_MD_CTX_new());
  unsigned char signature[64];
  size_t length = sizeof signature;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(context.get(), signature, &length,
                     reinterpret_cast<const unsigned char*>(envelope.data()),
                     envelope.size()) != 1) {
    throw std::runtime_error("cannot sign the test envelope");
  }
  return Base64(std::string_view(reinterpret_cast<const char*>(signature), length)) + "\n";
}

// Writes only the public half, which is all a verifier needs.
void DeploySigningKey(const std::string& dir, EVP_PKEY* key) {
  WriteFile(dir + "/" + deployment::kCatalogueSigningKeyFile, SigningPublicKeyPem(key));
}

}  // namespace tarnivel::testing
