// Certificate validity times: the first byte picks the ASN.1 type, the rest is the time text.
// Any text gives a result or an error, never a read beyond it; an error gives 0; a time with a
// zone that OpenSSL also reads converts to the same instant; and every result formats.
#include <openssl/asn1.h>
#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "base/openssl_handles.h"
#include "ukey/asn1_time.h"

using tarnivel::ASN1_TIME_get;

namespace {

constexpr int kTypes[] = {V_ASN1_UTCTIME, V_ASN1_GENERALIZEDTIME, V_ASN1_UTF8STRING};

bool HasZone(const ASN1_STRING* time) {
  const auto* data = ASN1_STRING_get0_data(time);
  const int length = ASN1_STRING_length(time);
  for (int i = 0; i < length; ++i) {
    if (data[i] == 'Z' || data[i] == '+' || data[i] == '-') return true;
  }
  return false;
}

// OpenSSL's own reading of the time, as seconds since the epoch; no value when it refuses it.
std::optional<std::int64_t> OpenSslSeconds(const ASN1_TIME* time) {
  std::tm fields{};
  if (ASN1_TIME_to_tm(time, &fields) != 1) return std::nullopt;
  return static_cast<std::int64_t>(timegm(&fields));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int type = kTypes[data[0] % std::size(kTypes)];
  const tarnivel::Asn1StringPtr time(ASN1_STRING_type_new(type));
  if (!time) return 0;
  // Exactly the text's bytes, without the NUL that ASN1_STRING_set would add beyond its length:
  // a read past the end is then a read outside the allocation.
  const std::size_t length = size - 1;
  auto* text = static_cast<unsigned char*>(OPENSSL_malloc(length > 0 ? length : 1));
  if (text == nullptr) return 0;
  std::memcpy(text, data + 1, length);
  ASN1_STRING_set0(time.get(), text, static_cast<int>(length));

  int error = -1;
  const std::int64_t seconds = ASN1_TIME_get(time.get(), &error);
  if (error != tarnivel::kAsn1TimeOk && seconds != 0) std::abort();
  if (ASN1_TIME_get(time.get(), nullptr) != seconds) std::abort();
  (void)tarnivel::FormatLocalTime(seconds);

  if (error == tarnivel::kAsn1TimeOk && type != V_ASN1_UTF8STRING && HasZone(time.get())) {
    const std::optional<std::int64_t> expected = OpenSslSeconds(time.get());
    if (expected && *expected != seconds) {
      std::fprintf(stderr, "%.*s: %lld, OpenSSL reads %lld\n", static_cast<int>(size - 1),
                   reinterpret_cast<const char*>(data + 1), static_cast<long long>(seconds),
                   static_cast<long long>(*expected));
      std::abort();
    }
  }
  return 0;
}
