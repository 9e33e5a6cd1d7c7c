// Self-update sessions of the real tarnivel-bridge: a sealed catalogue and the update packages
// come from a loopback server, the installed executable is a file the test writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "repair/downloaded_file.h"
#include "settings/settings_store.h"
#include "tests/catalogue/catalogue_fixtures.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/bridge_session.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_home.h"
#include "update/self_update.h"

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
                        const std::string& path = "/update/tarnivel_2.0.deb",
                        const std::string& sha256 = "") {
    const std::string sha256_attribute = sha256.empty() ? "" : " sha256=\"" + sha256 + "\"";
    return "<installer md5=\"" + md5 + "\"" + sha256_attribute + ">" + server_.Url(path) +
           "</installer>";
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
  std::vector<std::string> FilesIn(const std::string& dir) const {
    std::vector<std::string> names;
    if (!testing::FileExists(dir)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      names.push_back(entry.path().filename());
    }
    return names;
  }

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
  // Two entries, the first differing: one question, one download per record. Records of detect
  // elements say nothing about the package, so neither download is opened.
  ServeCatalogue(Detect("0123456789abcdef0123456789abcdef") + Detect(executable_md5_));
  auto result = Run({"{\"boxes\": [1]}", MethodRequest("check_update", "1")});
  EXPECT_EQ(BoxTexts(result), (std::vector<std::string>{kOptional, kFailed, kFailed}));
  EXPECT_EQ(server_.RequestCount("/update/tarnivel_2.0.deb"), 2);
  EXPECT_TRUE(result.EventsWith("open").empty());
  EXPECT_FALSE(testing::FileExists(DownloadedPackage()));
}

TEST_F(SelfUpdateSession, ForcedUpdateShowsOneBoxThenDownloadsAndOpens) {
  ServeCatalogue(Installer(testing::Md5Hex(package_)) +
                 Detect("ffffffffffffffffffffffffffffffff", "/update/tarnivel_2.0.deb", "true"));
  // Closing the box any way at all still updates.
  const auto result = Run({"{\"boxes\": [0]}", MethodRequest("check_update", "1")});
  ASSERT_GE(result.EventsWith("box").size(), 1u);
  EXPECT_EQ(testing::CompactJson(result.EventsWith("box")[0]["box"]["buttons"]), "[\"OK\"]");
  // The installer record's package is opened; the detect record's is not.
  const std::vector<Json::Value> opened = result.EventsWith("open");
  ASSERT_EQ(opened.size(), 1u) << result.diagnostics;
  EXPECT_EQ(opened[0]["open"], DownloadedPackage());
  EXPECT_EQ(testing::ReadFile(DownloadedPackage()), package_);
  EXPECT_EQ(BoxTexts(result).back(), kFailed);
  // Only the first download reports progress.
  EXPECT_EQ(testing::CountOf(result.Callbacks(), "setprogress('self','0','100')"), 1);
}

// A downloaded package is opened only when a digest of its record matched: md5, and sha256
// where the record gives one. Every catalogue here also has a detect element (what asks for the
// update), whose download is never opened from an unsigned catalogue. Nothing is left in the
// packages folder, and only an opened package in the Download folder.
TEST_F(SelfUpdateSession, UpdatePackagesOpenOnlyWhenTheirRecordVouchesForThem) {
  const std::string md5 = testing::Md5Hex(package_);
  const std::string sha256 = testing::Sha256Hex(package_);
  std::string upper_md5 = md5;
  std::string upper_sha256 = sha256;
  for (std::string* text : {&upper_md5, &upper_sha256}) {
    for (char& c : *text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  struct Case {
    const char* what;
    std::string md5;
    std::string sha256;
    bool opened;
  };
  const Case cases[] = {
      {"md5 matches", md5, "", true},
      {"md5 and sha256 match", md5, sha256, true},
      {"sha256 in capitals matches", md5, upper_sha256, true},
      {"only a sha256, which matches, unsigned catalogue", "", sha256, false},
      {"md5 of other bytes", testing::Md5Hex("other"), "", false},
      {"md5 in capitals", upper_md5, "", false},
      {"md5 matches, sha256 of other bytes", md5, testing::Sha256Hex("other"), false},
      {"no digest, unsigned catalogue", "", "", false},
  };
  for (const Case& c : cases) {
    testing::RemoveTree(home_.home() + "/Downloads");
    ServeCatalogue(Installer(c.md5, "/update/tarnivel_2.0.deb", c.sha256) +
                   Detect("ffffffffffffffffffffffffffffffff"));
    const auto result = Run({"{\"boxes\": [1]}", MethodRequest("check_update", "1")});
    std::vector<std::string> boxes{kOptional, kFailed};
    if (!c.opened) boxes.push_back(kFailed);
    EXPECT_EQ(BoxTexts(result), boxes) << c.what;
    EXPECT_EQ(result.EventsWith("open").size(), c.opened ? 1u : 0u) << c.what;
    EXPECT_EQ(FilesIn(home_.home() + "/Downloads"),
              c.opened ? std::vector<std::string>{"tarnivel_2.0.deb"} : std::vector<std::string>{})
        << c.what;
    EXPECT_EQ(FilesIn(home_.data_dir() + "/packages"), std::vector<std::string>{}) << c.what;
  }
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
  ServeCatalogue(Installer(testing::Md5Hex(package_)) + Detect("ffffffffffffffffffffffffffffffff"));
  const auto result = Run({"{\"boxes\": [1]}", MethodRequest("check_update", "1")});
  EXPECT_EQ(testing::ReadFile(DownloadedPackage()), package_);
  EXPECT_EQ(FilesIn(home_.home() + "/Downloads"), std::vector<std::string>{"tarnivel_2.0.deb"});
}

// A record without a package digest (a detect element's, or an installer's without md5) is
// opened only from a catalogue verified against the bank's signing key and over HTTPS all the
// way; digests, where the record has them, decide alone.
TEST(UpdatePackageTrust, WithoutADigestOnlyASignedCatalogueAndHttpsVouch) {
  const testing::TempDir dir;
  const std::string bytes = "package bytes";
  const std::string md5 = testing::Md5Hex(bytes);
  struct Case {
    UpdatePackageDigests digests;
    bool verified;
    bool https;
    bool opened;
  };
  const Case cases[] = {
      {{"", ""}, true, true, true},
      {{"", ""}, true, false, false},
      {{"", ""}, false, true, false},
      {{"", ""}, false, false, false},
      {{md5, ""}, false, false, true},
      {{testing::Md5Hex("other"), ""}, true, true, false},
      {{"", testing::Sha256Hex("other")}, true, true, false},
      {{"", testing::Sha256Hex(bytes)}, true, true, true},
      {{"", testing::Sha256Hex(bytes)}, false, true, false},
  };
  for (const Case& c : cases) {
    testing::WriteFile(dir.path() + "/download", bytes);
    const DownloadedFile file(dir.path() + "/download", static_cast<int64_t>(bytes.size()), md5,
                              testing::Sha256Hex(bytes), c.https);
    EXPECT_EQ(MayOpenUpdatePackage(c.digests, file, c.verified), c.opened)
        << c.digests.md5 << "/" << c.digests.sha256 << " verified " << c.verified << " https "
        << c.https;
  }
}

}  // namespace
}  // namespace tarnivel
