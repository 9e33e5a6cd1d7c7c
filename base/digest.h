// Message digests (MD5, SHA-1, SHA-256, ...) on OpenSSL's EVP interface, written as lower-case
// hexadecimal text.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <optional>
#include <string>

#include "base/openssl_handles.h"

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

// The digest of a whole file, read in pieces of `read_size` bytes (0: a size that keeps system
// calls few); no value when it is not a regular file (a folder, a FIFO, a device: never waited
// for) or cannot be read to its end.
std::optional<std::string> FileDigestHex(const std::string& path, const EVP_MD* type,
                                         size_t read_size = 0);

}  // namespace tarnivel
