// The catalogue's strict Base64: the decoder gives exactly what decoding the whole text in one
// EVP_DecodeBlock call gives after the length and padding rules. An input whose first byte is odd
// is repeated to a text of the size of a real catalogue envelope.
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/support/input_lines.h"
#include "trust/lib_encrypt.h"

namespace {

constexpr std::size_t kLongText = 200 * 1024;

// The rules, on the whole text at once: a multiple of 4 characters, one EVP_DecodeBlock call,
// 3 bytes per 4 characters less one per final "=", and never three "=" at the end.
std::optional<std::string> ReferenceDecode(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::string();
  std::vector<unsigned char> decoded(text.size() / 4 * 3 + 3);
  const int produced =
      EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  if (produced < 0) return std::nullopt;
  std::size_t padding = 0;
  if (text.back() == '=') {
    padding = text[text.size() - 2] == '=' ? 2 : 1;
    if (padding == 2 && text.size() >= 3 && text[text.size() - 3] == '=') return std::nullopt;
  }
  if (static_cast<std::size_t>(produced) < padding) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(decoded.data()),
                     static_cast<std::size_t>(produced) - padding);
}

std::string TextOf(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  std::string text(tarnivel::fuzzing::AsText(data + 1, size - 1));
  if ((data[0] & 1) == 0 || text.empty()) return text;
  // A long text: the rest repeated, cut to a length that the first byte picks around a multiple
  // of 4, so that both accepted and refused lengths occur.
  std::string repeated;
  repeated.reserve(kLongText + text.size());
  while (repeated.size() < kLongText) repeated += text;
  repeated.resize(kLongText - 4 + (data[0] >> 1) % 8);
  return repeated;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = TextOf(data, size);
  std::string decoded = "stale";
  const bool accepted = tarnivel::LibEncrypt::Base64Decode(text, decoded);
  const std::optional<std::string> expected = ReferenceDecode(text);
  if (accepted != expected.has_value() || (accepted && decoded != *expected) ||
      (!accepted && !decoded.empty())) {
    std::fprintf(stderr, "Base64 of %zu characters: %s, expected %s\n", text.size(),
                 accepted ? "accepted" : "refused", expected ? "accepted" : "refused");
    std::abort();
  }
  return 0;
}
