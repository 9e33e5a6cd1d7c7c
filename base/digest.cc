/*
 * Computes message digests through OpenSSL's EVP calls and writes them as lower-case hex. Digest
 * keeps one context and a failure flag: the constructor initialises the context, Update feeds
 * bytes, and FinishHex finalises once and converts the bytes with LowerHex. FileDigestHex opens a
 * regular file, feeds it to a Digest piece by piece and returns the hex text, or no value on any
 * failure.
 */
#include "base/digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/regular_file.h"
#include "base/unique_fd.h"

namespace tarnivel {
namespace {

// Large reads: hashing packages and detection files of megabytes spends more in system calls than
// in the digest with small ones.
constexpr size_t kDefaultReadSize = 128 * 1024;

}  // namespace

Digest::Digest(const EVP_MD* type) : context_(EVP_MD_CTX_new()) {
  // A failed allocation or init leaves failed_ set, so later Update and FinishHex calls do
  // nothing.
  failed_ = !context_ || EVP_DigestInit_ex(context_.get(), type, nullptr) != 1;
}

bool Digest::Update(const void* data, size_t size) {
  // Once failed, no further bytes reach OpenSSL.
  if (!failed_ && EVP_DigestUpdate(context_.get(), data, size) != 1) failed_ = true;
  return !failed_;
}

std::optional<std::string> Digest::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (failed_ || EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) return std::nullopt;
  failed_ = true;  // a context is finished once
  return LowerHex(digest, length);
}

std::string LowerHex(const unsigned char* bytes, size_t length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    // High nibble first: byte 0xA7 gives 'a' then '7'.
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

std::optional<std::string> FileDigestHex(const std::string& path, const EVP_MD* type,
                                         size_t read_size) {
  if (path.empty()) return std::nullopt;
  struct stat info {};
  const UniqueFd file = OpenRegularFile(path, info);
  if (!file) return std::nullopt;
  // Only a hint for read-ahead; its result does not matter.
  posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  Digest digest(type);
  // A read size of 0 picks the 128 KiB default.
  std::vector<unsigned char> buffer(read_size != 0 ? read_size : kDefaultReadSize);
  for (;;) {
    const ssize_t n = read(file.get(), buffer.data(), buffer.size());
    // An interrupted read is retried; any other error drops the whole result.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (!digest.Update(buffer.data(), static_cast<size_t>(n))) return std::nullopt;
  }
  return digest.FinishHex();
}

}  // namespace tarnivel
