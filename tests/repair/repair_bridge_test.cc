// Repair sessions of the real tarnivel-bridge: the catalogue comes from a loopback server set as
// "configurl", packages from the same server, installs go into a scratch dpkg root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings_store.h"
#include "tests/catalogue/catalogue_fixtures.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/bridge_session.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

using testing::MethodRequest;
using Scripts = std::vector<std::string>;

// Each test gets a resources folder for the bridge, a scratch dpkg root named in
// TARNIVEL_DPKG_ROOT, and a loopback server that serves both the catalogue and the packages.
class RepairSession : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MakeResourcesFolder(resources_.path());
    testing::MakeScratchDpkgRoot(root_);
    home_.SetEnv("TARNIVEL_DPKG_ROOT", root_);
  }

  // Serves a package and returns its catalogue element.
  std::string ServePackage(const std::string& name, size_t padding, const std::string& md5 = {}) {
    const std::string deb = testing::BuildDeb(
        files_.path(), name, "1.0", {{"opt/" + name + "/data", std::string(padding, 'x')}});
    const std::string bytes = testing::ReadFile(deb);
    server_.Route("/packages/" + name + ".deb", {200, bytes});
    return "<installer md5=\"" + (md5.empty() ? testing::Md5Hex(bytes) : md5) + "\" local=\"" +
           server_.Url("/packages/" + name + ".deb") + "\"/>";
  }

  // Seals the catalogue with the test helper before serving it, then points the "configurl"
  // setting at it. The ASSERT stops the test if the setting cannot be changed.
  void ServeCatalogue(const std::string& items) {
    server_.Route("/catalogue.txt",
                  {200, testing::SealForTests("<catalogue>" + items + "</catalogue>")});
    ASSERT_TRUE(ModifyType("configurl", server_.Url("/catalogue.txt")));
  }

  // Sends all requests to one bridge process started with the scratch resources folder, and
  // returns its callbacks and diagnostics.
  testing::BridgeResult Run(const std::vector<std::string>& requests) {
    return testing::RunBridge(requests, {"--resources", resources_.path()});
  }

  testing::TempHome home_;
  testing::TempDir resources_;
  testing::TempDir files_;
  const std::string root_ = files_.path() + "/root";
  testing::HttpTestServer server_;
};

TEST_F(RepairSession, RepairOfATypeWithTwoPackagesInstallsBoth) {
  ServeCatalogue("<item type=\"ctl\" name=\"Control\">" + ServePackage("tarnivel-ctl", 3 << 20) +
                 ServePackage("tarnivel-ctl-extra", 3 << 20) + "</item>");
  // Without params1 the tag is 0; a type without items sends nothing.
  const auto result = Run({MethodRequest("fix_sys", "ctl"), MethodRequest("fix_sys", "none")});
  const Scripts scripts = result.Callbacks();
  ASSERT_GE(scripts.size(), 4u) << result.diagnostics;
  // Checks only the scripts from index 1 onward. Two progress starts at 0 come first, one for each
  // package of the type.
  EXPECT_EQ(scripts[1], "setBottomNet('1')");
  EXPECT_EQ(scripts[2], "setprogress('ctl','0','0')");
  EXPECT_EQ(scripts[3], "setprogress('ctl','0','0')");
  // Only one of the two downloads reports progress to 100, and no -1 failure is sent.
  EXPECT_EQ(testing::CountOf(scripts, "setprogress('ctl','0','100')"), 1);
  EXPECT_EQ(testing::CountOf(scripts, "setprogress('ctl','0','-1')"), 0);
  // Each download ends with calldequeue() and each install with its own fix_all_callback, so both
  // counts are 2.
  EXPECT_EQ(testing::CountOf(scripts, "calldequeue()"), 2);
  EXPECT_EQ(testing::CountOf(scripts, "fix_all_callback('ctl','0','1')"), 2);
  EXPECT_EQ(testing::CountStartingWith(scripts, "setprogress('none'"), 0);
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-ctl"), "1.0");
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-ctl-extra"), "1.0");
}

TEST_F(RepairSession, SingleRepairEchoesTheTagAndAWrongDigestInstallsNothing) {
  ServeCatalogue("<item type=\"drv\">" + ServePackage("tarnivel-drv", 1000) + "</item>" +
                 "<item type=\"bad\">" +
                 ServePackage("tarnivel-bad", 1000, testing::Md5Hex("other")) + "</item>");
  const auto result =
      Run({MethodRequest("fix_sys_single", "drv", "9"), MethodRequest("fix_sys", "bad", "2")});
  const Scripts scripts = result.Callbacks();
  EXPECT_EQ(testing::CountOf(scripts, "setprogress('drv','9','0')"), 1);
  EXPECT_EQ(testing::CountOf(scripts, "fix_single_callback('drv','9')"), 1);
  EXPECT_EQ(testing::CountOf(scripts, "setprogress('bad','2','0')"), 1);
  // The wrong digest fails the order with -1 after its download, so no install callback follows
  // and tarnivel-bad stays uninstalled.
  EXPECT_EQ(testing::CountOf(scripts, "setprogress('bad','2','-1')"), 1);
  EXPECT_EQ(testing::CountOf(scripts, "calldequeue()"), 2);
  EXPECT_EQ(testing::CountOf(scripts, "fix_all_callback('bad','2','1')"), 0);
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-drv"), "1.0");
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-bad"), "");
}

}  // namespace
}  // namespace tarnivel
