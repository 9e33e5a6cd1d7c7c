/*
 * Reads key certificates from DER or PEM bytes and turns them into the text the certificate report
 * shows: name attributes as UTF-8 keyed by short name, the serial in hexadecimal, and validity
 * times as local-time text. Name values pass through ValueAsUtf8 and times through ASN1_TIME_get
 * and FormatLocalTime, and the OpenSSL error queue is cleared after decoding and after reading
 * names.
 */
#include "ukey/certificate_fields.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include <climits>
#include <cstdio>
#include <optional>

#include "ukey/asn1_time.h"

namespace tarnivel {
namespace {

// A UTF8String's bytes are copied unchanged; any other string type goes through OpenSSL's
// conversion, and nullopt reports a conversion that failed.
std::optional<std::string> ValueAsUtf8(const ASN1_STRING* value) {
  if (ASN1_STRING_type(value) == V_ASN1_UTF8STRING) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                       static_cast<std::size_t>(ASN1_STRING_length(value)));
  }
  unsigned char* converted = nullptr;
  const int length = ASN1_STRING_to_UTF8(&converted, value);
  // Owns the converted buffer from here on, so it is freed on every return path.
  OpenSslMemoryPtr<unsigned char> owner(converted);
  if (length < 0 || converted == nullptr) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(converted), static_cast<std::size_t>(length));
  std::printf("uft8:%s\n", text.c_str());
  return text;
}

// A failed conversion yields 0, which formats as the epoch in local time.
std::string ValidityText(const ASN1_TIME* time) {
  return FormatLocalTime(ASN1_TIME_get(time, nullptr));
}

}  // namespace

X509Ptr DecodeCertificate(std::string_view bytes) {
  if (bytes.empty()) return nullptr;
  const auto* der = reinterpret_cast<const unsigned char*>(bytes.data());
  X509Ptr certificate(d2i_X509(nullptr, &der, static_cast<long>(bytes.size())));
  // The PEM attempt runs only when DER fails, and only for inputs whose length fits the int that
  // BIO_new_mem_buf takes.
  if (!certificate && bytes.size() <= static_cast<std::size_t>(INT_MAX)) {
    BioPtr pem(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (pem) certificate.reset(PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr));
  }
  // A failed decoding leaves its reasons queued; nobody here reads them.
  ERR_clear_error();
  return certificate;
}

std::map<std::string, std::string> _subject_as_map(const X509_NAME* name) {
  std::map<std::string, std::string> attributes;
  if (name == nullptr) return attributes;
  const int count = X509_NAME_entry_count(name);
  for (int i = 0; i < count; ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    // OBJ_nid2sn gives null for an object without a short name; such entries are skipped.
    const char* short_name = OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)));
    std::optional<std::string> value = ValueAsUtf8(X509_NAME_ENTRY_get_data(entry));
    if (short_name == nullptr || !value) continue;
    attributes[short_name] = std::move(*value);
  }
  ERR_clear_error();
  return attributes;
}

std::string NameText(const std::map<std::string, std::string>& attributes) {
  std::string text;
  // The map iterates in short-name order and every pair ends with a comma, the last included:
  // {"CN":"A","O":"B"} gives "CN=A,O=B,".
  for (const auto& [short_name, value] : attributes) text += short_name + "=" + value + ",";
  return text;
}

std::string serialNumber(const X509* certificate) {
  BignumPtr number(ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr));
  if (!number) return {};
  OpenSslMemoryPtr<char> hex(BN_bn2hex(number.get()));
  return hex ? std::string(hex.get()) : std::string();
}

std::string notBefor(const X509* certificate) {
  return ValidityText(X509_get0_notBefore(certificate));
}

std::string notAfter(const X509* certificate) {
  return ValidityText(X509_get0_notAfter(certificate));
}

}  // namespace tarnivel
