/*
 * Tests RemoveOwnPackage against a scratch dpkg root that holds two installed packages. With a
 * privileged runner in the global auther, it removes only the assistant's package and sends the
 * page one script. Without a runner, it does nothing. SetUp installs both packages afresh before
 * each test, and TearDown clears auther so that no runner carries over into the next test.
 */
#include "update/uninstall.h"

#include <gtest/gtest.h>

#include <string>

#include "base/main_thread.h"
#include "platform/linux/privileged_runners.h"
#include "repair/auther.h"
#include "tarnivel/deployment.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/recording_page.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

class UninstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindMainThread();
    testing::MakeScratchDpkgRoot(root_);
    home_.SetEnv("TARNIVEL_DPKG_ROOT", root_);
    // The assistant's own package and another one, installed in the scratch root.
    for (const std::string& name : {std::string(deployment::kPackageName), std::string("other")}) {
      ASSERT_TRUE(testing::RunScratchDpkg(
          root_, {"-i", testing::BuildDeb(dir_.path(), name, "1.0",
                                          {{"usr/share/" + name + "/readme", name}})}));
    }
  }
  void TearDown() override { auther.reset(); }

  testing::TempHome home_;
  testing::TempDir dir_;
  // Declared after dir_, so dir_ is already constructed when this initializer reads its path.
  const std::string root_ = dir_.path() + "/root";
  testing::RecordingPage page_;
};

TEST_F(UninstallTest, RemovesTheAssistantsPackageAndTellsThePagePerOutputBlock) {
  auther = std::make_unique<Auther>(std::make_shared<platform::LinuxPrivilegedRunner>());
  auther->fetchRight();
  RemoveOwnPackage(page_, deployment::kPackageName);

  // dpkg -r writes one short block: "Removing tarnivel (1.0) ...".
  EXPECT_EQ(page_.scripts(), std::vector<std::string>{"Software_Page()"});
  EXPECT_EQ(testing::InstalledVersion(root_, deployment::kPackageName), "");
  EXPECT_FALSE(testing::FileExists(root_ + "/usr/share/" + deployment::kPackageName + "/readme"));
  // The untouched second package shows that the removal is limited to the named package.
  EXPECT_EQ(testing::InstalledVersion(root_, "other"), "1.0");
}

TEST_F(UninstallTest, WithoutThePrivilegedRunnerNothingHappens) {
  // Cleared explicitly so that the outcome does not depend on an auther left by another test.
  auther.reset();
  RemoveOwnPackage(page_, deployment::kPackageName);
  EXPECT_TRUE(page_.scripts().empty());
  EXPECT_EQ(testing::InstalledVersion(root_, deployment::kPackageName), "1.0");
}

}  // namespace
}  // namespace tarnivel
