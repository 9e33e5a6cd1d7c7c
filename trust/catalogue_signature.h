// The bank's Ed25519 signature over the catalogue envelope, and the deployed public key that
// checks it.
#pragma once

#include <openssl/evp.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/openssl_handles.h"

namespace tarnivel {

// Who may own the deployed signing key file.
enum class KeyFileOwners {
  // Anyone: the assistant only reads what the installation deployed, usually root's file.
  kAnyone,
  // Only this process's effective user or root, and nobody else may write to it: the privileged
  // side must not trust a key that a less privileged user could have put there.
  kThisUserOrRoot,
};

// The deployed signing key, as found.
struct SigningKey {
  enum class State {
    kAbsent,    // no key file: catalogues are not signature-checked
    kUsable,    // `key` checks signatures
    kUnusable,  // a key file that cannot be used: every catalogue counts as wrongly signed
  };
  State state = State::kAbsent;
  EvpPkeyPtr key;
  std::string problem;  // why it cannot be used
};

// The deployment's signing key file inside `resources_dir`.
std::string SigningKeyPath(const std::string& resources_dir);

// Reads the key file at `path`: absent when nothing is there, usable when it is a regular file
// that `owners` allows and holds an Ed25519 public key as SubjectPublicKeyInfo PEM, otherwise
// unusable (a link, a folder, another owner, another kind of key, unreadable text).
SigningKey LoadSigningKey(const std::string& path, KeyFileOwners owners);

// An Ed25519 public key from SubjectPublicKeyInfo PEM; null for anything else.
EvpPkeyPtr DecodeSigningPublicKey(std::string_view pem);
// An Ed25519 private key from PEM or DER (PKCS#8, unencrypted); null for anything else.
EvpPkeyPtr DecodeSigningPrivateKey(std::string_view bytes);

// The signature file's text: Base64 of the 64-byte signature, white space allowed around it.
// Nothing when it is not exactly that.
std::optional<std::string> DecodeSignatureText(std::string_view text);

// Why `signature_text` is not `key`'s signature of exactly the bytes of `envelope`; nothing
// when it is.
std::optional<std::string> SignatureProblem(EVP_PKEY* key, std::string_view envelope,
                                            std::string_view signature_text);

// The signature text of `envelope` under the private key `key` (one Base64 line and a line
// feed); nothing when OpenSSL fails.
std::optional<std::string> SignEnvelope(EVP_PKEY* key, std::string_view envelope);

}  // namespace tarnivel
