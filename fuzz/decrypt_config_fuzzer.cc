// Catalogue envelopes, opened with a key made for the run. An input is either taken as the
// envelope text itself, or (first byte odd) describes one: key material, a plain document (short,
// or repeated to 150 KiB), and damage to the cipher text and its Base64 text,
// from which a real envelope is sealed with the public key. Whatever the envelope, DecryptConfig
// gives what the decryption rules give (each step into a buffer of its own); and an undamaged
// envelope gives back its document.
#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/openssl_handles.h"
#include "fuzz/support/input_lines.h"
#include "trust/lib_encrypt.h"

using tarnivel::LibEncrypt;

namespace {

// A 2048-bit key keeps the run quick; the envelope's layout depends on the key's size only
// through the RSA block size, which the decryptor takes from the key.
struct RunKey {
  tarnivel::EvpPkeyPtr key;
  std::unique_ptr<LibEncrypt> decryptor;
  std::size_t block_size = 0;

  RunKey() {
    key.reset(EVP_RSA_gen(2048));
    if (!key) std::abort();
    unsigned char* der = nullptr;
    const int length = i2d_PrivateKey(key.get(), &der);
    const tarnivel::OpenSslMemoryPtr<unsigned char> owner(der);
    if (length <= 0) std::abort();
    decryptor = std::make_unique<LibEncrypt>(
        std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length)));
    block_size = static_cast<std::size_t>(EVP_PKEY_get_size(key.get()));
    if (decryptor->rsa_block_size() != block_size) std::abort();
  }
};

RunKey& Key() {
  static RunKey key;
  return key;
}

std::string Base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::optional<std::string> RsaEncrypt(const std::string& material) {
  const tarnivel::EvpPkeyCtxPtr context(
      EVP_PKEY_CTX_new_from_pkey(nullptr, Key().key.get(), nullptr));
  if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
    return std::nullopt;
  }
  std::size_t length = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(material.data());
  if (EVP_PKEY_encrypt(context.get(), nullptr, &length, in, material.size()) != 1) {
    return std::nullopt;
  }
  std::string block(length, '\0');
  if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(block.data()), &length, in,
                       material.size()) != 1) {
    return std::nullopt;
  }
  block.resize(length);
  return block;
}

// The key material repeated to 64 bytes: the AES key is the first 32, the IV the first 16.
std::string DerivedKey(const std::string& material) {
  std::string buffer(64, '\0');
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = material[i % material.size()];
  return buffer;
}

// AES-256-CBC with the derived key and IV; with `final` false, the text of every block the
// update step gives (the last block held back), as when the padding turns out bad.
std::optional<std::string> Aes(bool encrypt, const std::string& material, const std::string& in,
                               bool* padding_sound) {
  const std::string key = DerivedKey(material);
  const tarnivel::EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
  const auto* key_bytes = reinterpret_cast<const unsigned char*>(key.data());
  if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key_bytes, key_bytes,
                                    encrypt ? 1 : 0) != 1) {
    return std::nullopt;
  }
  std::string out(in.size() + 2 * EVP_MAX_BLOCK_LENGTH, '\0');
  int produced = 0;
  if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &produced,
                       reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1) {
    return std::nullopt;
  }
  int final_length = 0;
  const bool sound =
      EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + produced,
                         &final_length) == 1;
  if (padding_sound != nullptr) *padding_sound = sound;
  out.resize(static_cast<std::size_t>(produced + (sound ? final_length : 0)));
  return out;
}

std::optional<std::string> RsaDecrypt(const std::string& block) {
  const tarnivel::EvpPkeyCtxPtr context(
      EVP_PKEY_CTX_new_from_pkey(nullptr, Key().key.get(), nullptr));
  if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
    return std::nullopt;
  }
  unsigned int implicit_rejection = 0;
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_uint("implicit-rejection", &implicit_rejection),
                               OSSL_PARAM_construct_end()};
  EVP_PKEY_CTX_set_params(context.get(), params);
  std::string material(block.size(), '\0');
  std::size_t length = material.size();
  if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(material.data()), &length,
                       reinterpret_cast<const unsigned char*>(block.data()), block.size()) != 1) {
    return std::nullopt;
  }
  material.resize(length);
  return material;
}

// The decryption rules on the whole envelope at once.
std::string ReferenceOpen(const std::string& text) {
  std::string decoded;
  // Base64 itself has a fuzzer of its own that holds Base64Decode to its rules.
  if (!LibEncrypt::Base64Decode(text, decoded)) return {};
  const std::size_t k = Key().block_size;
  if (decoded.size() <= k) return {};
  const std::optional<std::string> material = RsaDecrypt(decoded.substr(0, k));
  if (!material || material->empty()) return {};
  return Aes(false, *material, decoded.substr(k), nullptr).value_or(std::string());
}

constexpr std::size_t kLongDocument = 150 * 1024;

struct Envelope {
  std::string text;
  std::optional<std::string> document;  // what it must open to, when undamaged
};

// A sealed envelope, perhaps damaged, as the input describes it.
std::optional<Envelope> SealedEnvelope(FuzzedDataProvider& input) {
  const std::size_t k = Key().block_size;
  std::string material =
      input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(1, k - 11));
  if (material.empty()) material = "m";
  const int damage = input.ConsumeIntegralInRange(0, 7);
  const std::size_t damage_at = input.ConsumeIntegral<std::uint16_t>();
  const std::uint8_t damage_byte = input.ConsumeIntegral<std::uint8_t>();
  const bool long_document = input.ConsumeBool();
  std::string document = input.ConsumeRemainingBytesAsString();
  // A document of many AES blocks and a Base64 text of several hundred kilobytes.
  if (long_document && !document.empty()) {
    while (document.size() < kLongDocument) document += document;
    document.resize(kLongDocument + damage_byte);
  }

  const std::optional<std::string> block = RsaEncrypt(material);
  const std::optional<std::string> cipher = Aes(true, material, document, nullptr);
  if (!block || !cipher) return std::nullopt;
  std::string envelope = *block + *cipher;
  Envelope sealed;
  switch (damage) {
    case 1:  // a byte of the cipher text changed
      envelope[k + damage_at % cipher->size()] ^= static_cast<char>(damage_byte | 1);
      break;
    case 2:  // the cipher text cut short
      envelope.resize(k + damage_at % cipher->size());
      break;
    case 3:  // bytes after the last block
      envelope.append(1 + damage_byte % 31, static_cast<char>(damage_byte));
      break;
    case 4:  // a byte of the RSA block changed
      envelope[damage_at % k] ^= static_cast<char>(damage_byte | 1);
      break;
    default:
      sealed.document = document;
  }
  sealed.text = Base64(envelope);
  if (damage == 5) {  // a character of the Base64 text replaced
    sealed.text[damage_at % sealed.text.size()] = static_cast<char>(damage_byte);
    sealed.document.reset();
  } else if (damage == 6) {  // blanks or line ends around the text
    const char blank = " \t\n\r"[damage_byte % 4];
    const std::string blanks(1 + (damage_byte >> 2) % 4, blank);
    // Only blanks are skipped at the start; and a text that no longer ends in its padding
    // keeps the padding's zero bytes, which spoil the last block.
    const bool harmless =
        (blank == ' ' || blank == '\t') && sealed.text.back() != '=' && blanks.size() % 2 == 0;
    sealed.text = blanks + sealed.text + blanks;
    if (!harmless) sealed.document.reset();
  }
  return sealed;
}

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s; envelope of %zu characters\n", what, text.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Key();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Envelope envelope;
  if ((data[0] & 1) != 0) {
    FuzzedDataProvider input(data + 1, size - 1);
    std::optional<Envelope> sealed = SealedEnvelope(input);
    if (!sealed) return 0;
    envelope = std::move(*sealed);
  } else {
    envelope.text.assign(tarnivel::fuzzing::AsText(data + 1, size - 1));
  }

  const LibEncrypt& decryptor = *Key().decryptor;
  const std::string plain = decryptor.DecryptConfig(envelope.text);
  if (plain != ReferenceOpen(envelope.text))
    Fail("DecryptConfig differs from the rules", envelope.text);
  if (envelope.document && plain != *envelope.document)
    Fail("the document did not come back", envelope.text);
  return 0;
}
