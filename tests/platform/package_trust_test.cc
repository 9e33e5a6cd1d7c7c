// With a signing key deployed, the privileged side installs only what the bank's signed catalogue
// lists, whatever its caller says: through the install helper and through the direct runner
// alike, with real packages, a scratch dpkg root and keys the tests make.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/digest.h"
#include "base/paths.h"
#include "platform/linux/privileged_runners.h"
#include "platform/package_installer.h"
#include "tarnivel/deployment.h"
#include "tests/catalogue/catalogue_fixtures.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

using platform::PrivilegedRun;
using platform::PrivilegedRunner;

// Every test in the suite runs once per side: through the install helper process, or through the
// runner that calls the installer from this process.
enum class Side { kHelper, kDirect };

// Hex SHA-256 of the bytes, or an empty string when FinishHex returns no value.
std::string Sha256Hex(const std::string& bytes) {
  Digest digest(EVP_sha256());
  digest.Update(bytes.data(), bytes.size());
  return digest.FinishHex().value_or("");
}

// Builds one catalogue installer element. The sha256 attribute is left out when its argument is
// empty, so Installer("ab", "") lists a package by MD5 only.
std::string Installer(const std::string& md5, const std::string& sha256) {
  return "<installer md5=\"" + md5 + "\"" + (sha256.empty() ? "" : " sha256=\"" + sha256 + "\"") +
         " local=\"https://bank.invalid/package.deb\"/>";
}

class PackageTrustTest : public ::testing::TestWithParam<Side> {
 protected:
  // The keys are deployed before any runner exists, and both packages are built and digested up
  // front, so the cases can name either package's digests.
  void SetUp() override {
    testing::MakeScratchDpkgRoot(root_);
    testing::MakeResourcesFolder(resources_);
    testing::DeploySigningKey(resources_);
    listed_ = testing::BuildDeb(dir_.path(), "tarnivel-listed", "1.0",
                                {{"opt/tarnivel-listed/readme", "listed\n"}});
    unlisted_ = testing::BuildDeb(dir_.path(), "tarnivel-unlisted", "1.0",
                                  {{"opt/tarnivel-unlisted/readme", "unlisted\n"}});
    listed_md5_ = testing::Md5Hex(testing::ReadFile(listed_));
    listed_sha256_ = Sha256Hex(testing::ReadFile(listed_));
    unlisted_md5_ = testing::Md5Hex(testing::ReadFile(unlisted_));
    // The direct runner takes the scratch root from the environment and the keys from this
    // process's resources folder; the helper finds both its own way.
    home_.SetEnv("TARNIVEL_DPKG_ROOT", root_);
    paths::SetResourcesDir(resources_);
  }
  // SetResourcesDir is process-wide, so it is reset here to keep later tests from using this
  // test's removed folder.
  void TearDown() override { paths::SetResourcesDir(""); }

  // The helper gets its staging folder, scratch root and resources folder as arguments, in the
  // order its main reads them. Authorise must succeed, or every case would fail for a reason none
  // of them tests.
  std::unique_ptr<PrivilegedRunner> Runner() const {
    if (GetParam() == Side::kDirect) return std::make_unique<platform::DirectRunner>();
    auto runner = std::make_unique<platform::HelperRunner>(
        std::vector<std::string>{INSTALL_HELPER_UNDER_TEST, staging_, root_, resources_});
    EXPECT_TRUE(runner->Authorise());
    return runner;
  }

  // The run that installs `package`, as each side is asked for it.
  PrivilegedRun InstallRun(const std::string& package, const std::string& caller_md5,
                           std::shared_ptr<const SignedCatalogue> catalogue) const {
    // The helper is asked for the installer with -i and the package path, while the direct runner
    // gets what InstallPackageCommand builds. On both sides the caller's MD5 and the catalogue go
    // along, and the cases expect the catalogue rather than the MD5 to decide.
    if (GetParam() == Side::kHelper) {
      return {deployment::kPackageInstaller, {"-i", package}, caller_md5, std::move(catalogue)};
    }
    const InstallerCommand command = InstallPackageCommand(package);
    return {command.tool, command.args, caller_md5, std::move(catalogue)};
  }

  static std::shared_ptr<const SignedCatalogue> Signed(const std::string& installers,
                                                       EVP_PKEY* signer) {
    // A catalogue of several frames' size, as a bank's large catalogue would be.
    const std::string document = "<catalogue><data name=\"filler\">" + std::string(3 << 20, 'f') +
                                 "</data><item type=\"ctl\">" + installers + "</item></catalogue>";
    // The signature is made over the sealed envelope, so changing any envelope byte must make
    // verification fail.
    const std::string envelope = testing::SealForTests(document);
    return std::make_shared<const SignedCatalogue>(
        SignedCatalogue{envelope, testing::SignForTests(envelope, signer)});
  }

  // Everything the run streams back is collected, so refused runs can be checked to print nothing.
  // The status is 0 for an install and an errno value for a refusal.
  int Install(PrivilegedRunner& runner, const PrivilegedRun& run, std::string* output = nullptr) {
    std::string received;
    const int status =
        runner.Run(run, [&received](std::string_view bytes) { received.append(bytes); });
    if (output != nullptr) *output = received;
    return status;
  }

  // These two are declared before the path members because members initialise in declaration
  // order, and root_, staging_ and resources_ read dir_.path().
  testing::TempHome home_;
  testing::TempDir dir_;
  const std::string root_ = dir_.path() + "/root";
  const std::string staging_ = dir_.path() + "/staging";
  const std::string resources_ = dir_.path() + "/resources";
  std::string listed_;
  std::string unlisted_;
  std::string listed_md5_;
  std::string listed_sha256_;
  std::string unlisted_md5_;
};

TEST_P(PackageTrustTest, InstallsOnlyWhatTheSignedCatalogueListsWhateverTheCallerSays) {
  const auto good = Signed(Installer(listed_md5_, listed_sha256_), testing::TestSigningKey());
  std::string flipped = good->envelope;
  // Flipping bit 1 of the middle byte keeps the envelope's length but breaks its match with good's
  // signature.
  flipped[flipped.size() / 2] ^= 0x02;
  const std::string unlisted_sha256 = Sha256Hex(testing::ReadFile(unlisted_));

  struct Case {
    const char* what;
    std::string package;
    std::string caller_md5;
    std::shared_ptr<const SignedCatalogue> catalogue;
    int status;
  };
  // EKEYREJECTED means the catalogue is missing or does not verify against the deployed key.
  // EACCES means it verifies but the package is not allowed by it. A matching MD5 is not enough:
  // the unlisted package is refused even when the listed MD5 is named, and the listed package is
  // refused when its entry's SHA-256 is of other bytes or one character short.
  const Case cases[] = {
      {"an unlisted package, its own digest named", unlisted_, unlisted_md5_, good, EACCES},
      {"an unlisted package, the listed digest named", unlisted_, listed_md5_, good, EACCES},
      {"no catalogue", listed_, listed_md5_, nullptr, EKEYREJECTED},
      {"a garbled signature", listed_, listed_md5_,
       std::make_shared<const SignedCatalogue>(SignedCatalogue{good->envelope, "garbage"}),
       EKEYREJECTED},
      {"a bit flipped in the envelope", listed_, listed_md5_,
       std::make_shared<const SignedCatalogue>(SignedCatalogue{flipped, good->signature}),
       EKEYREJECTED},
      {"another bank's signature", listed_, listed_md5_,
       Signed(Installer(listed_md5_, ""), testing::TestSigningKey(1)), EKEYREJECTED},
      {"the SHA-256 of other bytes", listed_, listed_md5_,
       Signed(Installer(listed_md5_, unlisted_sha256), testing::TestSigningKey()), EACCES},
      {"a malformed SHA-256", listed_, listed_md5_,
       Signed(Installer(listed_md5_, listed_sha256_.substr(1)), testing::TestSigningKey()), EACCES},
  };
  // One runner serves every case, so a refused run must leave the helper session able to take the
  // next one, including the final install.
  const std::unique_ptr<PrivilegedRunner> runner = Runner();
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(Install(*runner, InstallRun(c.package, c.caller_md5, c.catalogue), &output), c.status)
        << c.what;
    EXPECT_EQ(output, "") << c.what;
  }
  // No refused case may have installed either package into the scratch root.
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-listed"), "");
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-unlisted"), "");

  // The listed package installs whatever digest the caller names, none at all included.
  std::string output;
  EXPECT_EQ(Install(*runner, InstallRun(listed_, "", good), &output), 0);
  // The installer's own output is streamed back, so this line shows the install really ran.
  EXPECT_NE(output.find("Setting up tarnivel-listed (1.0)"), std::string::npos) << output;
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-listed"), "1.0");
  EXPECT_EQ(testing::ReadFile(root_ + "/opt/tarnivel-listed/readme"), "listed\n");
}

TEST_P(PackageTrustTest, AKeyFileOthersCouldHaveWrittenRefusesEveryInstall) {
  // The catalogue is valid and lists the package by MD5 only, so only the key file's mode or owner
  // can cause these refusals.
  const auto good = Signed(Installer(listed_md5_, ""), testing::TestSigningKey());
  const std::string key = resources_ + "/" + deployment::kCatalogueSigningKeyFile;
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;
  };
  std::vector<Case> cases{{"writable by the group", 0664, geteuid()},
                          {"writable by everybody", 0666, geteuid()}};
  // Giving a file to another user needs root, so that case runs only as root; its mode 0644 shows
  // that the owner alone causes the refusal.
  if (geteuid() == 0) cases.push_back({"another user's", 0644, 65534});
  const std::unique_ptr<PrivilegedRunner> runner = Runner();
  for (const Case& c : cases) {
    ASSERT_EQ(chmod(key.c_str(), c.mode), 0);
    // A gid of -1 leaves the file's group unchanged.
    ASSERT_EQ(chown(key.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    // Each unsafe key file is refused with the same status as an unverifiable catalogue.
    EXPECT_EQ(Install(*runner, InstallRun(listed_, listed_md5_, good)), EKEYREJECTED) << c.what;
  }
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-listed"), "");
}

// The instances are named Helper and DirectRunner, so a failure shows which side broke.
INSTANTIATE_TEST_SUITE_P(BothSides, PackageTrustTest,
                         ::testing::Values(Side::kHelper, Side::kDirect),
                         [](const ::testing::TestParamInfo<Side>& info) {
                           return info.param == Side::kHelper ? "Helper" : "DirectRunner";
                         });

}  // namespace
}  // namespace tarnivel
