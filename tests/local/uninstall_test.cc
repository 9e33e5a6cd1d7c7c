/*
 * Removes a package through ViewController::uninstall in a scratch dpkg root that
 * TARNIVEL_DPKG_ROOT names, with the Linux privileged runner installed. Each test starts with two
 * packages at version 1.0: the assistant's own and one called "other". That lets a test check that
 * only the named package goes. The global auther decides the outcome. With an Auther created and
 * fetchRight() called, the package and its files are removed and the page gets one script. With
 * auther reset to null, dpkg is never run and no script is sent.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/privileged_runners.h"
#include "platform/main_thread.h"
#include "repair/auther.h"
#include "shell/view_controller.h"
#include "tarnivel/deployment.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

class UninstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::BindMainThread();
    testing::MakeScratchDpkgRoot(root_);
    home_.SetEnv("TARNIVEL_DPKG_ROOT", root_);
    platform::InstallPrivilegedRunner(std::make_unique<platform::LinuxPrivilegedRunner>());
    // The assistant's own package and another one, installed in the scratch root.
    for (const std::string& name : {std::string(deployment::kPackageName), std::string("other")}) {
      ASSERT_TRUE(testing::RunScratchDpkg(
          root_, {"-i", testing::BuildDeb(dir_.path(), name, "1.0",
                                          {{"usr/share/" + name + "/readme", name}})}));
    }
  }
  // auther is global, so it is reset after each test to keep one test's Auther out of the next.
  void TearDown() override { auther.reset(); }

  testing::TempHome home_;
  testing::TempDir dir_;
  // Members are built in declaration order, so root_ must stay below dir_, whose path it reads.
  const std::string root_ = dir_.path() + "/root";
  testing::RecordingPageHost host_;
  // controller_ keeps host_, so host_ must be declared before it.
  ViewController controller_{host_};
};

TEST_F(UninstallTest, RemovesTheAssistantsPackageAndTellsThePagePerOutputBlock) {
  auther = std::make_unique<Auther>();
  auther->fetchRight();
  controller_.uninstall(deployment::kPackageName);

  // dpkg -r writes one short block: "Removing tarnivel (1.0) ...".
  EXPECT_EQ(host_.scripts(), std::vector<std::string>{"Software_Page()"});
  EXPECT_EQ(testing::InstalledVersion(root_, deployment::kPackageName), "");
  EXPECT_FALSE(testing::FileExists(root_ + "/usr/share/" + deployment::kPackageName + "/readme"));
  // The other package surviving shows that only the named package was removed.
  EXPECT_EQ(testing::InstalledVersion(root_, "other"), "1.0");
}

TEST_F(UninstallTest, WithoutThePrivilegedRunnerNothingHappens) {
  auther.reset();
  controller_.uninstall(deployment::kPackageName);
  // No Auther means no script and no dpkg call at all.
  EXPECT_TRUE(host_.scripts().empty());
  EXPECT_EQ(testing::InstalledVersion(root_, deployment::kPackageName), "1.0");
}

}  // namespace
}  // namespace tarnivel
