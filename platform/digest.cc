/*
 * Wraps one EVP digest context, and any failing step sets failed_. That turns every later Update
 * and FinishHex into a failure, so a failed init shows only at the end.
 */
#include "platform/digest.h"

namespace tarnivel {

Digest::Digest(const EVP_MD* type) : context_(EVP_MD_CTX_new()) {
  // A null context counts as failure, so Update and FinishHex never touch it.
  failed_ = !context_ || EVP_DigestInit_ex(context_.get(), type, nullptr) != 1;
}

bool Digest::Update(const void* data, size_t size) {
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
    // The high nibble comes first, then the low one; 0x3A becomes "3a".
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace tarnivel
