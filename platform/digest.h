// Message digests on OpenSSL's EVP interface, written as lower-case hexadecimal text.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/openssl_handles.h"

namespace tarnivel {

class Digest {
 public:
  explicit Digest(const EVP_MD* type);  // EVP_md5(), EVP_sha1(), ...

  // False once any step failed; the digest then has no result.
  bool Update(const void* data, size_t size);
  // Two lower-case hex digits per byte of the digest; nothing after a failure.
  std::optional<std::string> FinishHex();

 private:
  EvpMdCtxPtr context_;
  bool failed_ = false;
};

std::string LowerHex(const unsigned char* bytes, size_t length);

}  // namespace tarnivel
