// Self-update sessions of the real tarnivel-bridge: a sealed catalogue and the update packages
// come from a loopback server, the installed executable is a file the test writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "settings/settings_store.h"
#include "tests/catalogue/catalogue_fixtures.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/bridge_session.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

using testing::MethodRequest;

constexpr char kExecutableBytes[] = "the installed assistant";

class SelfUpdateSession : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MakeResourcesFolder(resources_.path());
    testing::WriteFile(installed_.path() + "/Tarnivel", kExecutableBytes);
    server_.Route("/update/tarnivel_2.0.deb", {200, package_});
  }

  // A catalogue whose own application is described by `appinfo` (its inner elements), with
  // component `items` after it.
  void ServeCatalogue(const std::string& appinfo, const std::string& items = "") {
    server_.Route("/catalogue.txt",
                  {200, testing::SealForTests("<catalogue><appinfo>" + appinfo + "</appinfo>" +
                                              items + "</catalogue>")});
    ASSERT_TRUE(ModifyType("configurl", server_.Url("/catalogue.txt")));
  }

  // A detect element; its "type" decides whether the update is forced.
  std::string Detect(const std::string& md5, const std::string& path = "/update/tarnivel_2.0.deb",
                     const std::string& type = "0") {
    return "<detect remote=\"" + server_.Url(path) + "\" md5=\"" + md5 +
           "\" version=\"2.0\" type=\"" + type + "\"/>";
  }
  std::string Installer(const std::string& md5,
                        const std::string& path = "/update/tarnivel_2.0.deb") {
    return "<installer md5=\"" + md5 + "\">" + server_.Url(path) + "</installer>";
  }

  testing::BridgeResult Run(const std::vector<std::string>& requests) {
    return testing::RunBridge(requests, {"--resources", resources_.path(), "--installed-executable",
                                         installed_.path() + "/{local}"});
  }

  static std::vector<std::string> BoxTexts(const testing::BridgeResult& result) {
    std::vector<std::string> texts;
    for (const Json::Value& event : result.EventsWith("box")) {
      texts.push_back(event["box"]["text"].asString());
    }
    return texts;
  }

  std::string DownloadedPackage() const { return home_.home() + "/Downloads/tarnivel_2.0.deb"; }

  const std::string executable_md5_ = testing::Md5Hex(kExecutableBytes);
  const std::string package_ = "package bytes of version 2.0";
  testing::TempHome home_;
  testing::TempDir resources_;
  testing::TempDir installed_;
  testing::HttpTestServer server_;
};

constexpr char kOptional[] = "The software is updated. Do you want to upgrade it now?";
constexpr char kUpToDate[] = "The current version is the latest version";
constexpr char kFailed[] = "Update failed, please check the network connection.";

TEST_F(SelfUpdateSession, MatchingExecutableIsSilentOrUpToDate) {
  ServeCatalogue(Detect(executable_md5_));
  const auto result = Run({MethodRequest("check_update", "1"), MethodRequest("check_update", "0"),
                           MethodRequest("check_update")});
  EXPECT_EQ(BoxTexts(result), (std::vector<std::string>{kUpToDate, kUpToDate}));
  EXPECT_EQ(server_.RequestCount("/update/tarnivel_2.0.deb"), 0);
}

TEST_F(SelfUpdateSession, UpperCaseCatalogueDigestAlwaysOffersAnUpdate) {
  std::string upper = executable_md5_;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ServeCatalogue(Detect(upper));
  const auto result = Run({"{\"boxes\": [2, 2]}", MethodRequest("check_update", "1"),
                           MethodRequest("check_update", "1")});
  EXPECT_EQ(BoxTexts(result), (std::vector<std::string>{kOptional, kOptional}));
  // Postponed: nothing is downloaded and no other box follows.
  EXPECT_EQ(server_.RequestCount("/update/tarnivel_2.0.deb"), 0);
}

TEST_F(SelfUpdateSession, OnlyTheFirstMismatchingEntryDecides) {
  // Two entries, the first differing: one question, one download per record.
  ServeCatalogue(Detect("0123456789abcdef0123456789abcdef") + Detect(executable_md5_));
  auto result = Run({"{\"boxes\": [1]}", MethodRequest("check_update", "1")});
  EXPECT_EQ(BoxTexts(result), std::vector<std::string>{kOptional});
  EXPECT_EQ(server_.RequestCount("/update/tarnivel_2.0.deb"), 2);
  EXPECT_EQ(testing::ReadFile(DownloadedPackage()), package_);
  EXPECT_EQ(result.EventsWith("open").size(), 2u);
}

TEST_F(SelfUpdateSession, ForcedUpdateShowsOneBoxThenDownloadsAndOpens) {
  ServeCatalogue(Installer(testing::Md5Hex(package_)) +
                 Detect("ffffffffffffffffffffffffffffffff", "/update/tarnivel_2.0.deb", "true"));
  // Closing the box any way at all still updates.
  const auto result = Run({"{\"boxes\": [0]}", MethodRequest("check_update", "1")});
  ASSERT_EQ(result.EventsWith("box").size(), 1u);
  EXPECT_EQ(testing::CompactJson(result.EventsWith("box")[0]["box"]["buttons"]), "[\"OK\"]");
  const std::vector<Json::Value> opened = result.EventsWith("open");
  ASSERT_EQ(opened.size(), 2u) << result.diagnostics;
  EXPECT_EQ(opened[0]["open"], DownloadedPackage());
  EXPECT_EQ(testing::ReadFile(DownloadedPackage()), package_);
  // Only the first download reports progress.
  EXPECT_EQ(testing::CountOf(result.Callbacks(), "setprogress('self','0','100')"), 1);
}

TEST_F(SelfUpdateSession, TamperedInstallerPackageIsNeverOpened) {
  server_.Route("/update/tampered.deb", {200, "not the package the catalogue describes"});
  ServeCatalogue(Installer(testing::Md5Hex(package_), "/update/tampered.deb") +
                 Detect("ffffffffffffffffffffffffffffffff", "/update/tarnivel_2.0.deb", "1"));
  const auto result = Run({MethodRequest("check_update", "1")});
  // The installer record fails its digest; the detect record's digest describes the executable,
  // so its package is opened unchecked.
  EXPECT_EQ(BoxTexts(result),
            (std::vector<std::string>{"The software needs to be upgraded immediately if there are "
                                      "important updates. Click OK to start the upgrade",
                                      kFailed}));
  EXPECT_FALSE(testing::FileExists(home_.home() + "/Downloads/tampered.deb"));
  ASSERT_EQ(result.EventsWith("open").size(), 1u);
  EXPECT_EQ(result.EventsWith("open")[0]["open"], DownloadedPackage());
}

TEST_F(SelfUpdateSession, FailedDownloadShowsTheFailedBoxAndClearsTheBusyFlag) {
  ASSERT_TRUE(ModifyType("lang", "1"));
  // The update's record points at a port where nothing listens; a component repair follows.
  ServeCatalogue("<detect remote=\"http://127.0.0.1:1/x.deb\" md5=\"ff\"/>",
                 "<item type=\"t\"><installer md5=\"00\" local=\"" +
                     server_.Url("/update/tarnivel_2.0.deb") + "\"/></item>");
  const auto result = Run({"{\"boxes\": [1]}", MethodRequest("check_update", "1"),
                           testing::RunRequest(3000), MethodRequest("fix_sys", "t")});
  EXPECT_EQ(BoxTexts(result),
            (std::vector<std::string>{"軟件有更新是否立即升級？", "更新失敗，請檢查網絡"}));
  // The busy flag is clear again: the repair that follows reports its progress.
  EXPECT_EQ(testing::CountOf(result.Callbacks(), "setprogress('t','0','100')"), 1);
}

TEST_F(SelfUpdateSession, ASecondDownloadOfTheSameNameReplacesTheFirst) {
  testing::WriteFile(DownloadedPackage(), "an older download");
  ServeCatalogue(Detect("ffffffffffffffffffffffffffffffff"));
  const auto result = Run({"{\"boxes\": [1]}", MethodRequest("check_update", "1")});
  EXPECT_EQ(testing::ReadFile(DownloadedPackage()), package_);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(home_.home() + "/Downloads")) {
    names.push_back(entry.path().filename());
  }
  EXPECT_EQ(names, std::vector<std::string>{"tarnivel_2.0.deb"});
}

}  // namespace
}  // namespace tarnivel
