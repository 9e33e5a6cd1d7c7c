/*
 * Tests the certificate field helpers. DecodeCertificate reads DER or PEM. NameText renders the
 * map _subject_as_map builds from a subject name. serialNumber gives hex text, and notBefor and
 * notAfter print validity in local time. Certificates come from a CertificateRecipe through
 * MakeDerCertificate, so each test sets only the field it checks.
 */
#include "ukey/certificate_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ukey/ukey_test_support.h"

namespace tarnivel {
namespace {

using testing::CertificateRecipe;
using testing::MakeDerCertificate;
using testing::MakePemCertificate;
using testing::NameEntry;
using namespace std::string_literals;

X509Ptr Decode(const CertificateRecipe& recipe) {
  X509Ptr certificate = DecodeCertificate(MakeDerCertificate(recipe));
  // EXPECT_TRUE records a failure but still returns, so callers assert on the result before using
  // it.
  EXPECT_TRUE(certificate);
  return certificate;
}

TEST(DecodeCertificate, ReadsDerAndPemAndNothingElse) {
  CertificateRecipe recipe;
  recipe.serial_hex = "C0FFEE";
  for (const std::string& bytes : {MakeDerCertificate(recipe), MakePemCertificate(recipe)}) {
    X509Ptr certificate = DecodeCertificate(bytes);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(serialNumber(certificate.get()), "C0FFEE");
  }
  const std::string der = MakeDerCertificate(recipe);
  // The rejected inputs are an empty string, plain text, a DER header claiming more length than is
  // given, half of a real DER certificate, and a PEM frame whose body is no certificate.
  for (const std::string& garbage :
       {""s, "not a certificate"s, "\x30\x82\xFF\xFF"s, der.substr(0, der.size() / 2),
        "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"s}) {
    EXPECT_FALSE(DecodeCertificate(garbage)) << garbage.size();
  }
}

TEST(NameText, ListsShortNamesInOrderWithTheLastValueOfEachAsUtf8) {
  struct Case {
    const char* name;
    std::vector<NameEntry> entries;
    std::string text;
  };
  // Pairs come out sorted by short name (C, CN, O, OU) rather than in entry order, each ends with
  // a comma, and a repeated name keeps its last text value. A BIT STRING value is skipped, so the
  // earlier OU survives. UTF8String text is copied without escaping.
  const Case cases[] = {
      {"two OU, the later kept",
       {{"OU", MBSTRING_UTF8, "First"},
        {"O", MBSTRING_UTF8, "Bank"},
        {"C", MBSTRING_UTF8, "CN"},
        {"OU", MBSTRING_UTF8, "Second"},
        {"CN", MBSTRING_UTF8, "Li Si"}},
       "C=CN,CN=Li Si,O=Bank,OU=Second,"},
      {"BMPString", {{"CN", V_ASN1_BMPSTRING, "\x5F\x20\x4E\x09"s}}, "CN=张三,"},
      {"PrintableString", {{"O", V_ASN1_PRINTABLESTRING, "Test Bank"}}, "O=Test Bank,"},
      {"T61String as Latin-1", {{"L", V_ASN1_T61STRING, "Z\xFCrich"}}, "L=Zürich,"},
      {"UTF8String taken as it is", {{"CN", V_ASN1_UTF8STRING, "a\"b\\c\td\x01中"}},
       "CN=a\"b\\c\td\x01中,"},
      {"value that is no text is left out",
       {{"OU", MBSTRING_UTF8, "Kept"}, {"OU", V_ASN1_BIT_STRING, "\x01\x02"s}}, "OU=Kept,"},
      {"empty name", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CertificateRecipe recipe;
    recipe.subject = c.entries;
    X509Ptr certificate = Decode(recipe);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(NameText(_subject_as_map(X509_get_subject_name(certificate.get()))), c.text);
  }
}

TEST(SerialNumber, IsUpperCaseHexWithTwoDigitsPerByte) {
  struct Case {
    const char* serial_hex;
    const char* text;
  };
  // The hex is padded to whole bytes: "ABC" is 12 bits and needs two bytes, so it prints as
  // "0ABC". Zero prints as a single "0", and a negative serial keeps its sign.
  const Case cases[] = {
      {"0", "0"},
      {"ABC", "0ABC"},
      {"0F", "0F"},
      {"1A2B3C", "1A2B3C"},
      {"-1F", "-1F"},
      {"7fffffffffffffffffffffffffffffffffffffff", "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
  };
  for (const Case& c : cases) {
    CertificateRecipe recipe;
    recipe.serial_hex = c.serial_hex;
    X509Ptr certificate = Decode(recipe);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(serialNumber(certificate.get()), c.text) << c.serial_hex;
  }
}

TEST(Validity, TimesShowInLocalTimeAndUnreadableOnesAsTheEpoch) {
  struct Case {
    const char* zone;
    testing::TimeValue time;
    const char* text;
  };
  // Unreadable times, such as month 13 or non-time text, print as FormatLocalTime of 0, which is
  // 08:00 under CST-8. A GeneralizedTime without a zone is read as local and shown as local, so
  // 12:00 stays 12:00.
  const Case cases[] = {
      {"UTC0", {V_ASN1_UTCTIME, "491231235959Z"}, "2049-12-31 23:59:59"},
      {"UTC0", {V_ASN1_UTCTIME, "500101000000Z"}, "1950-01-01 00:00:00"},
      {"UTC0", {V_ASN1_GENERALIZEDTIME, "21050630120000Z"}, "2105-06-30 12:00:00"},
      {"CST-8", {V_ASN1_UTCTIME, "240101000000Z"}, "2024-01-01 08:00:00"},
      {"CST-8", {V_ASN1_GENERALIZEDTIME, "20240615120000"}, "2024-06-15 12:00:00"},
      {"CST-8", {V_ASN1_GENERALIZEDTIME, "20241301000000Z"}, "1970-01-01 08:00:00"},
      {"CST-8", {V_ASN1_UTCTIME, "not a time"}, "1970-01-01 08:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time.text);
    testing::ScopedTimeZone zone(c.zone);
    CertificateRecipe recipe;
    recipe.not_before = c.time;
    // Both bounds get the same value, so both accessors are checked against one expected text.
    recipe.not_after = c.time;
    X509Ptr certificate = Decode(recipe);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(notBefor(certificate.get()), c.text);
    EXPECT_EQ(notAfter(certificate.get()), c.text);
  }
}

}  // namespace
}  // namespace tarnivel
