// Which packages the privileged side admits, over resources folders and signed catalogues the
// tests make.
#include "trust/install_rule.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/digest.h"
#include "tests/catalogue/catalogue_fixtures.h"
#include "tests/support/temp_home.h"
#include "tools/catalogue/catalogue_seal.h"

namespace tarnivel {
namespace {

// Hashes the bytes with the given OpenSSL digest and returns FinishHex's text, or an empty string
// when FinishHex gives no value.
std::string Hex(const EVP_MD* type, const std::string& bytes) {
  Digest digest(type);
  digest.Update(bytes.data(), bytes.size());
  return digest.FinishHex().value_or("");
}

// The pair is ordered MD5 then SHA-256, which is how the tests later build a mixed pair such as
// the listed MD5 with an unlisted SHA-256.
PackageDigests DigestsOf(const std::string& bytes) {
  return {Hex(EVP_md5(), bytes), Hex(EVP_sha256(), bytes)};
}

// Each byte goes through unsigned char so values above 0x7F never reach std::toupper as negative
// numbers; the tests use the result to show that hex comparison ignores case.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The cases pin the record rule down: the MD5 is required and must match, the SHA-256 may be empty
// but must match when present, and case is ignored. Any wrong length, blank or non-hex character
// refuses the record, and so does the MD5 placed in the SHA-256 slot.
TEST(RecordMatches, BothDigestsWhereTheRecordHasThemAndNothingMalformed) {
  const PackageDigests package = DigestsOf("package");
  const PackageDigests other = DigestsOf("other");
  struct Case {
    const char* what;
    std::string md5;
    std::string sha256;
    bool matches;
  };
  const Case cases[] = {
      {"MD5 only", package.md5, "", true},
      {"MD5 and SHA-256", package.md5, package.sha256, true},
      {"upper case", Upper(package.md5), Upper(package.sha256), true},
      {"another MD5", other.md5, "", false},
      {"another SHA-256", package.md5, other.sha256, false},
      {"no MD5", "", package.sha256, false},
      {"a short SHA-256", package.md5, package.sha256.substr(1), false},
      {"a SHA-256 with a blank", package.md5, " " + package.sha256, false},
      {"a SHA-256 that is not hex", package.md5, std::string(64, 'g'), false},
      {"the MD5 as SHA-256", package.md5, package.md5, false},
      {"an MD5 with a blank", package.md5 + " ", "", false},
  };
  for (const Case& c : cases) {
    // The record is built as {MD5, download URL, SHA-256}; the URL is the same in every case, so
    // only the two digests vary.
    EXPECT_EQ(RecordMatches({c.md5, "https://bank.invalid/p.deb", c.sha256}, package), c.matches)
        << c.what;
  }
}

// Each test gets a fresh temporary resources folder; tests that need a signing key deploy one into
// it before building the rule.
class InstallRuleTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::MakeResourcesFolder(resources_.path()); }

  // The XML holds one "ctl" item whose installer carries the package's MD5 and SHA-256; a signed
  // rule admits packages against this listing.
  std::string CatalogueListing(const PackageDigests& package) const {
    return "<catalogue><item type=\"ctl\" name=\"Control\"><installer md5=\"" + package.md5 +
           "\" sha256=\"" + package.sha256 + "\" local=\"https://bank.invalid/ctl.deb\"/>" +
           "</item></catalogue>";
  }
  // The document is sealed first and then the sealed envelope is signed, so the signature covers
  // the envelope bytes as sent rather than the plain XML.
  SignedCatalogue Signed(const std::string& document) const {
    const std::string envelope = testing::SealForTests(document);
    return {envelope, testing::SignForTests(envelope)};
  }
  // A null catalogue stands for none received; every test uses the kThisUserOrRoot key-file owner
  // policy.
  InstallRule Rule(const SignedCatalogue* catalogue) const {
    return InstallRule::ForDeployment(resources_.path(), KeyFileOwners::kThisUserOrRoot, catalogue);
  }

  testing::TempDir resources_;
  const PackageDigests listed_ = DigestsOf("listed package");
  const PackageDigests unlisted_ = DigestsOf("another package");
};

// No key is deployed here, so the rule is unsigned and only compares the package's MD5 with the
// caller's, ignoring case; an empty or different caller MD5 is refused.
TEST_F(InstallRuleTest, WithoutASigningKeyTheCallersDigestDecides) {
  const InstallRule rule = Rule(nullptr);
  EXPECT_FALSE(rule.is_signed());
  EXPECT_FALSE(rule.AdmitsNothing());
  EXPECT_TRUE(rule.Admits(unlisted_, unlisted_.md5));
  EXPECT_TRUE(rule.Admits(unlisted_, Upper(unlisted_.md5)));
  EXPECT_FALSE(rule.Admits(unlisted_, listed_.md5));
  EXPECT_FALSE(rule.Admits(unlisted_, ""));
}

TEST_F(InstallRuleTest, WithASigningKeyOnlyWhatTheSignedCatalogueListsWhateverTheCallerSays) {
  testing::DeploySigningKey(resources_.path());
  const SignedCatalogue catalogue = Signed(CatalogueListing(listed_));
  const InstallRule rule = Rule(&catalogue);
  ASSERT_TRUE(rule.is_signed());
  ASSERT_FALSE(rule.AdmitsNothing()) << rule.problem();
  // The listed package is admitted even with an empty or wrong caller MD5, and the unlisted one is
  // refused even when the caller gives its own MD5.
  for (const std::string& caller_md5 : {listed_.md5, unlisted_.md5, std::string()}) {
    EXPECT_TRUE(rule.Admits(listed_, caller_md5)) << caller_md5;
    EXPECT_FALSE(rule.Admits(unlisted_, caller_md5)) << caller_md5;
  }
  // The record's SHA-256 must hold too.
  EXPECT_FALSE(rule.Admits({listed_.md5, unlisted_.sha256}, listed_.md5));
}

TEST_F(InstallRuleTest, AnythingButAGoodSignatureOfAnOpeningCatalogueAdmitsNothing) {
  testing::DeploySigningKey(resources_.path());
  const SignedCatalogue good = Signed(CatalogueListing(listed_));
  std::string flipped = good.envelope;
  // Changing one byte a third of the way into the envelope after signing means the signature no
  // longer fits it.
  flipped[flipped.size() / 3] ^= 0x04;
  // Sealed for another bank's catalogue key, so it does not open here, yet signed by this bank.
  const std::optional<std::string> foreign =
      tools::SealCatalogue(testing::TestKey(3072), CatalogueListing(listed_));
  ASSERT_TRUE(foreign.has_value());
  struct Case {
    const char* what;
    std::optional<SignedCatalogue> catalogue;
  };
  const Case cases[] = {
      {"no catalogue", std::nullopt},
      {"no signature", SignedCatalogue{good.envelope, ""}},
      {"a garbled signature", SignedCatalogue{good.envelope, "not a signature"}},
      {"a bit flipped", SignedCatalogue{flipped, good.signature}},
      {"another bank's signature",
       SignedCatalogue{good.envelope,
                       testing::SignForTests(good.envelope, testing::TestSigningKey(1))}},
      {"signed, but not for this catalogue key",
       SignedCatalogue{*foreign, testing::SignForTests(*foreign)}},
      {"signed, but not XML", Signed("not a catalogue")},
      {"signed, but no installer", Signed("<catalogue><item type=\"ctl\"/></catalogue>")},
  };
  // Every case must both admit nothing and report a non-empty problem, so no refusal is silent.
  for (const Case& c : cases) {
    // The "no catalogue" case passes null; with a key deployed this refuses everything, unlike the
    // keyless rule in the first fixture test.
    const InstallRule rule = Rule(c.catalogue ? &*c.catalogue : nullptr);
    EXPECT_TRUE(rule.AdmitsNothing()) << c.what;
    EXPECT_FALSE(rule.problem().empty()) << c.what;
    EXPECT_FALSE(rule.Admits(listed_, listed_.md5)) << c.what;
  }
}

// The key file exists but does not parse. The rule still counts as signed and refuses everything,
// rather than falling back to the caller's digest as the keyless rule does.
TEST_F(InstallRuleTest, AKeyFileThatCannotBeUsedIsNeverTakenForNoKey) {
  testing::WriteFile(resources_.path() + "/catalogue-signing.pem", "not a key");
  const SignedCatalogue catalogue = Signed(CatalogueListing(listed_));
  const InstallRule rule = Rule(&catalogue);
  EXPECT_TRUE(rule.is_signed());
  EXPECT_TRUE(rule.AdmitsNothing());
  EXPECT_FALSE(rule.Admits(listed_, listed_.md5));
}

}  // namespace
}  // namespace tarnivel
