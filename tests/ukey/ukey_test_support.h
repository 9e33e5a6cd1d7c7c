// Fixtures of the USB key tests: keys played by the test SKF driver, probe libraries, and
// certificates made with OpenSSL.
#pragma once

#include <openssl/asn1.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnivel::testing {

using namespace std::string_literals;

// The libraries built beside these tests.
std::string TestSkfDriverLibrary();
std::string TestKeyProbeLibrary();

void CopyLibrary(const std::string& from, const std::string& to);

// A device record of `length` bytes whose SerialNumber field holds `serial` (at most 32 bytes,
// without a NUL when it fills all of them); the fields after it are non-zero.
std::string DevInfoRecord(const std::string& serial, std::size_t length = 294);

// A key as the test SKF driver plays it (see drivers/test_skf_driver.cc). Lists are the raw
// bytes the driver returns; std::nullopt leaves the fixture file out.
struct FakeKey {
  std::optional<std::string> devices = "Key01\0\0"s;
  std::optional<std::string> applications = "BankApp\0\0"s;
  std::optional<std::string> containers = "Sign1\0\0"s;
  std::optional<std::string> devinfo = DevInfoRecord("SN-0001");
  std::map<std::string, std::string> sign_certificates;  // container name to bytes
  std::map<std::string, std::string> encryption_certificates;
  std::string results;  // lines "<function> <code>"
  std::string sizes;    // lines "<function> <size> [<size after filling>]"
};

// Writes `key`'s fixture files into `folder` and a copy of the test driver beside them; returns
// the driver's path.
std::string InstallFakeKey(const std::string& folder, const FakeKey& key,
                           const std::string& library_name = "libskf.so");
// The calls the driver in `folder` received, one line each ("SKF_ConnectDev Key01").
std::vector<std::string> DriverCalls(const std::string& folder);
void ForgetDriverCalls(const std::string& folder);

// How a certificate is made.
struct NameEntry {
  std::string field;  // "C", "CN", "OU", ...
  int type;           // MBSTRING_UTF8 (OpenSSL picks the string type) or a V_ASN1_ type
  std::string value;  // UTF-8 text for MBSTRING_UTF8, else the raw content bytes
};
struct TimeValue {
  int type;  // V_ASN1_UTCTIME or V_ASN1_GENERALIZEDTIME
  std::string text;
};
struct CertificateRecipe {
  std::vector<NameEntry> subject = {{"C", MBSTRING_UTF8, "CN"},
                                    {"O", MBSTRING_UTF8, "Test Bank"},
                                    {"CN", MBSTRING_UTF8, "Zhang San"}};
  std::vector<NameEntry> issuer = {{"C", MBSTRING_UTF8, "CN"},
                                   {"CN", MBSTRING_UTF8, "Test Bank CA"}};
  std::string serial_hex = "1A2B3C";  // "-..." for a negative serial
  TimeValue not_before = {V_ASN1_UTCTIME, "240101000000Z"};
  TimeValue not_after = {V_ASN1_GENERALIZEDTIME, "20341231235959Z"};
};
std::string MakeDerCertificate(const CertificateRecipe& recipe);
std::string MakePemCertificate(const CertificateRecipe& recipe);

// Sets TZ for its lifetime.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace tarnivel::testing
