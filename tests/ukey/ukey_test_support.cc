/*
 * Builds the fixtures for the USB key tests. It writes the files that the test SKF driver reads,
 * stages copies of that driver, builds device records, makes X.509 certificates and sets TZ for
 * the length of a scope. Every certificate is signed with one P-256 key made once per process, and
 * its public key is that same key. OpenSSL failures become std::runtime_error through Check, so a
 * test stops at the first failed step.
 */
#include "tests/ukey/ukey_test_support.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "base/openssl_handles.h"
#include "tests/support/temp_home.h"

namespace tarnivel::testing {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL: ") + what);
}

// The static is built once per process, so every certificate shares this key. If generation fails,
// the pointer stays null and every call throws.
EVP_PKEY* SigningKey() {
  static EvpPkeyPtr key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "EC key generation");
  return key.get();
}

// Each entry is appended in order (location -1). MBSTRING_UTF8 lets OpenSSL convert the text,
// while a V_ASN1_ type stores the value's bytes as they are.
X509NamePtr MakeName(const std::vector<NameEntry>& entries) {
  X509NamePtr name(X509_NAME_new());
  for (const NameEntry& entry : entries) {
    Check(X509_NAME_add_entry_by_txt(name.get(), entry.field.c_str(), entry.type,
                                     reinterpret_cast<const unsigned char*>(entry.value.data()),
                                     static_cast<int>(entry.value.size()), -1, 0) == 1,
          "name entry");
  }
  return name;
}

// The text is stored as given, with no check of its format, so tests can supply any time text.
Asn1TimePtr MakeTime(const TimeValue& value) {
  Asn1TimePtr time(ASN1_STRING_type_new(value.type));
  Check(ASN1_STRING_set(time.get(), value.text.data(), static_cast<int>(value.text.size())) == 1,
        "time");
  return time;
}

X509Ptr MakeCertificate(const CertificateRecipe& recipe) {
  X509Ptr certificate(X509_new());
  Check(X509_set_version(certificate.get(), X509_VERSION_3) == 1, "version");

  BIGNUM* parsed = nullptr;
  // BN_hex2bn returns the number of characters it consumed, so 0 means the text was rejected. A
  // leading "-" such as "-1A" gives a negative serial, and BN_to_ASN1_INTEGER keeps that sign.
  Check(BN_hex2bn(&parsed, recipe.serial_hex.c_str()) > 0, "serial");
  BignumPtr serial(parsed);
  Asn1IntegerPtr integer(BN_to_ASN1_INTEGER(serial.get(), nullptr));
  Check(X509_set_serialNumber(certificate.get(), integer.get()) == 1, "serial");

  // The set calls copy the name and time, so the temporaries from MakeName and MakeTime may be
  // freed at the end of each statement.
  Check(X509_set_subject_name(certificate.get(), MakeName(recipe.subject).get()) == 1, "subject");
  Check(X509_set_issuer_name(certificate.get(), MakeName(recipe.issuer).get()) == 1, "issuer");
  Check(X509_set1_notBefore(certificate.get(), MakeTime(recipe.not_before).get()) == 1, "start");
  Check(X509_set1_notAfter(certificate.get(), MakeTime(recipe.not_after).get()) == 1, "end");
  Check(X509_set_pubkey(certificate.get(), SigningKey()) == 1, "public key");
  // The key is self-signed regardless of the issuer name, so each signature verifies against the
  // certificate's own public key.
  Check(X509_sign(certificate.get(), SigningKey(), EVP_sha256()) > 0, "signature");
  return certificate;
}

void WriteOptional(const std::string& path, const std::optional<std::string>& contents) {
  if (contents) WriteFile(path, *contents);
}

}  // namespace

// Both paths come from compile-time definitions.
std::string TestSkfDriverLibrary() { return TARNIVEL_TEST_SKF_DRIVER; }
std::string TestKeyProbeLibrary() { return TARNIVEL_TEST_KEY_PROBE; }

void CopyLibrary(const std::string& from, const std::string& to) {
  // A new file renamed into place, as package installers do: rewriting a library in place
  // would change the code of a process that still has it loaded.
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  // overwrite_existing replaces a staged file left over from an earlier run. On POSIX, rename then
  // replaces the target in one step.
  const std::string staged = to + ".new";
  std::filesystem::copy_file(from, staged, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(staged, to);
}

// Offsets 162 to 193 hold the serial: 162 plus 32 gives 194, where the 0x7E fill starts. "SN-0001"
// fills bytes 162 to 168, and bytes 169 to 193 stay NUL.
std::string DevInfoRecord(const std::string& serial, std::size_t length) {
  std::string record(length, '\0');
  // The s suffix keeps both bytes. A plain literal would stop at the embedded NUL.
  record.replace(0, 2, "\x01\x00"s);
  record.replace(2, 13, "Tarnivel Test");
  record.replace(162, std::min<std::size_t>(serial.size(), 32), serial.substr(0, 32));
  for (std::size_t i = 194; i < length; ++i) record[i] = '\x7E';
  return record;
}

std::string InstallFakeKey(const std::string& folder, const FakeKey& key,
                           const std::string& library_name) {
  WriteOptional(folder + "/devices", key.devices);
  WriteOptional(folder + "/applications", key.applications);
  WriteOptional(folder + "/containers", key.containers);
  WriteOptional(folder + "/devinfo", key.devinfo);
  for (const auto& [container, bytes] : key.sign_certificates) {
    WriteFile(folder + "/certs/" + container + ".sign", bytes);
  }
  for (const auto& [container, bytes] : key.encryption_certificates) {
    WriteFile(folder + "/certs/" + container + ".enc", bytes);
  }
  // results and sizes are written even when they are empty, unlike the optional lists above.
  WriteFile(folder + "/results", key.results);
  WriteFile(folder + "/sizes", key.sizes);
  const std::string library = folder + "/" + library_name;
  CopyLibrary(TestSkfDriverLibrary(), library);
  return library;
}

std::vector<std::string> DriverCalls(const std::string& folder) {
  std::istringstream text(ReadFile(folder + "/calls"));
  std::vector<std::string> calls;
  for (std::string line; std::getline(text, line);) calls.push_back(line);
  return calls;
}

// Removing a file that does not exist returns false without throwing, so a test can call this at
// any time.
void ForgetDriverCalls(const std::string& folder) { std::filesystem::remove(folder + "/calls"); }

std::string MakeDerCertificate(const CertificateRecipe& recipe) {
  auto certificate = MakeCertificate(recipe);
  unsigned char* encoded = nullptr;
  const int length = i2d_X509(certificate.get(), &encoded);
  // The buffer is owned before Check runs, so a failed encoding does not leak it.
  const OpenSslMemoryPtr<unsigned char> der(encoded);
  Check(length > 0, "DER encoding");
  return std::string(reinterpret_cast<const char*>(der.get()), static_cast<std::size_t>(length));
}

std::string MakePemCertificate(const CertificateRecipe& recipe) {
  auto certificate = MakeCertificate(recipe);
  BioPtr bio(BIO_new(BIO_s_mem()));
  Check(PEM_write_bio_X509(bio.get(), certificate.get()) == 1, "PEM encoding");
  char* data = nullptr;
  // The data points into the BIO's own buffer, so it is copied into the string before bio is
  // freed.
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
  // saved_ stays empty when TZ was unset, which tells that case apart from TZ set to an empty
  // value.
  if (const char* old = std::getenv("TZ")) saved_ = old;
  setenv("TZ", zone.c_str(), 1);
  // tzset makes the C library reread TZ, so local-time conversions use the new zone straight away.
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (saved_) {
    setenv("TZ", saved_->c_str(), 1);
  } else {
    // TZ was unset before, so it is removed rather than set to an empty value.
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace tarnivel::testing
