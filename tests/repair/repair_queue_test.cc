#include "repair/repair_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/main_thread.h"
#include "catalogue/catalogue.h"
#include "platform/linux/privileged_runners.h"
#include "repair/auther.h"
#include "repair/downloader.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/http_test_server.h"
#include "tests/support/quiet_services.h"
#include "tests/support/recording_page.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

using testing::HttpResponse;

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// The download progress goes back to the queue, as the view controller hands it back.
class ProgressToQueue final : public ProGress {
 public:
  void postPro_with(double fraction, const RepairOrder& order) override {
    queue->ReportProgress(fraction, order);
  }
  RepairQueue* queue = nullptr;
};

size_t IndexOf(const std::vector<std::string>& scripts, const std::string& script) {
  return static_cast<size_t>(std::find(scripts.begin(), scripts.end(), script) - scripts.begin());
}

// How a test package is served: under a suggested file name, after a delay, with maintainer
// scripts (name -> text) inside.
struct Serving {
  std::string served_as;
  int stall_ms = 0;
  std::map<std::string, std::string> scripts;
};

class RepairQueueTest : public ::testing::Test {
 protected:
  RepairQueueTest() { progress_.queue = &queue_; }

  void SetUp() override {
    BindMainThread();
    testing::MakeScratchDpkgRoot(root_);
    home_.SetEnv("TARNIVEL_DPKG_ROOT", root_);
    auther = std::make_unique<Auther>(std::make_shared<platform::LinuxPrivilegedRunner>());
    auther->fetchRight();
    g_XMLinfo = CXMLinfo{};
    g_fixing = false;
  }

  void TearDown() override {
    EXPECT_TRUE(testing::PumpUntilIdle());
    SetDownloadSizeLimit(0);
    auther.reset();
    g_XMLinfo = CXMLinfo{};
  }

  // Builds a package with about `size` bytes of content, serves it at /packages/<name>.deb and
  // returns the catalogue record that points at it, with both digests.
  st_download_info ServePackage(const std::string& name, size_t size = 4096,
                                const Serving& serving = {}) {
    std::map<std::string, std::string> files = {
        {"opt/" + name + "/data", RandomBytes(size, size + name.size())}};
    for (const auto& [script, text] : serving.scripts) files["DEBIAN/" + script] = text;
    const std::string bytes = testing::ReadFile(testing::BuildDeb(dir_.path(), name, "1.0", files));
    HttpResponse response{200, bytes};
    response.stall_ms = serving.stall_ms;
    if (!serving.served_as.empty()) {
      response.headers["Content-Disposition"] =
          "attachment; filename=\"" + serving.served_as + "\"";
    }
    server_.Route("/packages/" + name + ".deb", response);
    return {testing::Md5Hex(bytes), server_.Url("/packages/" + name + ".deb"),
            testing::Sha256Hex(bytes)};
  }

  void AddItem(const std::string& type, std::vector<st_download_info> installers) {
    st_item_t item;
    item.attrs["type"] = type;
    item.attrs["name"] = "component " + type;
    item.installers = std::move(installers);
    g_XMLinfo.m_items.push_back(std::move(item));
  }

  std::vector<std::string> RepairAndWait(const std::string& type, const std::string& tag,
                                         bool single = false) {
    if (single) {
      script_methods::fix_sys_single(queue_, type, tag);
    } else {
      script_methods::fix_sys(queue_, type, tag);
    }
    EXPECT_TRUE(testing::PumpUntilIdle());
    return page_.scripts();
  }

  std::string PackagesDir() const { return home_.data_dir() + "/packages"; }
  // What is left in the packages folder: nothing, once every order has ended.
  std::vector<std::string> LeftInPackagesDir() const {
    std::vector<std::string> names;
    if (!testing::FileExists(PackagesDir())) return names;
    for (const auto& entry : std::filesystem::directory_iterator(PackagesDir())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  testing::TempHome home_;
  testing::TempDir dir_;
  const std::string root_ = dir_.path() + "/root";
  testing::HttpTestServer server_;
  testing::RecordingPage page_;
  ProgressToQueue progress_;
  RepairQueue queue_{page_, progress_};
};

TEST_F(RepairQueueTest, TwoInstallersForOneTypeBothInstallOnlyTheFirstReportsProgress) {
  AddItem("ukey",
          {ServePackage("tarnivel-driver", 2 << 20), ServePackage("tarnivel-tools", 2 << 20)});
  const std::vector<std::string> scripts = RepairAndWait("ukey", "7");

  ASSERT_GE(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], "setprogress('ukey','7','0')");
  EXPECT_EQ(scripts[1], "setprogress('ukey','7','0')");
  EXPECT_EQ(testing::CountOf(page_.scripts(), "setprogress('ukey','7','100')"), 1);
  EXPECT_EQ(testing::CountOf(page_.scripts(), "setprogress('ukey','7','-1')"), 0);
  EXPECT_EQ(testing::CountOf(page_.scripts(), "calldequeue()"), 2);
  EXPECT_EQ(testing::CountOf(page_.scripts(), "fix_all_callback('ukey','7','1')"), 2);
  EXPECT_EQ(testing::CountStartingWith(page_.scripts(), "fix_single_callback"), 0);
  // An install starts only after its download has sent calldequeue().
  EXPECT_LT(IndexOf(scripts, "calldequeue()"),
            IndexOf(scripts, "fix_all_callback('ukey','7','1')"));

  // Both installs ran, one after the other, into the scratch root.
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-driver"), "1.0");
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-tools"), "1.0");
  // Each package file went with its order.
  EXPECT_EQ(LeftInPackagesDir(), std::vector<std::string>{});
  EXPECT_FALSE(g_fixing);
}

// Packages served under the same suggested name never share a file: while the first package's
// slow maintainer script holds the installer, the other two arrive, one after the other, and
// wait with their own verified bytes; each order ends with its own callback.
TEST_F(RepairQueueTest, PackagesServedUnderOneNameEachInstallTheirOwnBytes) {
  AddItem("ukey",
          {ServePackage("tarnivel-slow", 4096, {.scripts = {{"postinst", "#!/bin/sh\nsleep 2\n"}}}),
           ServePackage("tarnivel-y", 4096, {.served_as = "setup.deb", .stall_ms = 300}),
           ServePackage("tarnivel-z", 8192, {.served_as = "setup.deb", .stall_ms = 600})});
  RepairAndWait("ukey", "7");
  for (const char* package : {"tarnivel-slow", "tarnivel-y", "tarnivel-z"}) {
    EXPECT_EQ(testing::InstalledVersion(root_, package), "1.0") << package;
  }
  EXPECT_EQ(testing::CountOf(page_.scripts(), "setprogress('ukey','7','-1')"), 0);
  EXPECT_EQ(testing::CountOf(page_.scripts(), "calldequeue()"), 3);
  // dpkg's output for one package fills one block: one callback per order.
  EXPECT_EQ(testing::CountOf(page_.scripts(), "fix_all_callback('ukey','7','1')"), 3);
  EXPECT_EQ(LeftInPackagesDir(), std::vector<std::string>{});
}

TEST_F(RepairQueueTest, SingleRequestsCompleteWithTheirOwnCallback) {
  AddItem("ukey", {ServePackage("tarnivel-driver")});
  RepairAndWait("ukey", "0", /*single=*/true);
  EXPECT_EQ(testing::CountOf(page_.scripts(), "fix_single_callback('ukey','0')"), 1);
  EXPECT_EQ(testing::CountStartingWith(page_.scripts(), "fix_all_callback"), 0);
  EXPECT_EQ(testing::CountOf(page_.scripts(), "calldequeue()"), 1);
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-driver"), "1.0");
}

TEST_F(RepairQueueTest, FailedDownloadsAndWrongDigestsInstallNothingAndLeaveNoFile) {
  const st_download_info good = ServePackage("tarnivel-driver");
  std::string upper = good.md5;
  for (char& c : upper) c = static_cast<char>(g_ascii_toupper(c));
  SetDownloadSizeLimit(64 * 1024);
  const st_download_info too_large = ServePackage("tarnivel-large", 256 * 1024);
  struct Case {
    const char* what;
    st_download_info installer;
  };
  const Case cases[] = {
      {"digest of other bytes", {testing::Md5Hex("other bytes"), good.url}},
      {"digest in capitals", {upper, good.url}},
      {"no digest", {"", good.url}},
      {"no MD5 beside a right SHA-256", {"", good.url, good.sha256}},
      {"right MD5, SHA-256 of other bytes", {good.md5, good.url, testing::Sha256Hex("other")}},
      {"error page", {good.md5, server_.Url("/packages/missing.deb")}},
      {"refused connection", {good.md5, "http://127.0.0.1:1/tarnivel-driver.deb"}},
      {"not a url", {good.md5, "no url here"}},
      {"larger than the download limit", too_large},
  };
  for (const Case& c : cases) {
    g_XMLinfo = CXMLinfo{};
    AddItem("ukey", {c.installer});
    const size_t before = page_.scripts().size();
    const std::vector<std::string> all = RepairAndWait("ukey", "0");
    const std::vector<std::string> scripts(all.begin() + static_cast<std::ptrdiff_t>(before),
                                           all.end());
    ASSERT_GE(scripts.size(), 3u) << c.what;
    EXPECT_EQ(scripts.front(), "setprogress('ukey','0','0')") << c.what;
    EXPECT_EQ(scripts[scripts.size() - 2], "setprogress('ukey','0','-1')") << c.what;
    EXPECT_EQ(scripts.back(), "calldequeue()") << c.what;
    EXPECT_FALSE(g_fixing);
    // What was received is gone with the failure.
    EXPECT_EQ(LeftInPackagesDir(), std::vector<std::string>{}) << c.what;
  }
  EXPECT_EQ(testing::CountStartingWith(page_.scripts(), "fix_all_callback"), 0);
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-driver"), "");
  // Nothing lands outside the packages folder either.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.root())) {
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  }
}

// The name a server suggests plays no part in where a package is kept: names that could not be
// a file name install as well as any other.
TEST_F(RepairQueueTest, TheSuggestedNameDoesNotMatter) {
  AddItem("ukey", {ServePackage("tarnivel-driver", 4096, {.served_as = ".."}),
                   ServePackage("tarnivel-tools", 4096, {.served_as = "../../etc/passwd"})});
  RepairAndWait("ukey", "0");
  EXPECT_EQ(testing::CountOf(page_.scripts(), "fix_all_callback('ukey','0','1')"), 2);
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-driver"), "1.0");
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-tools"), "1.0");
}

TEST_F(RepairQueueTest, DownloadOverlappingASelfUpdateReportsNoProgress) {
  server_.Route("/update/Tarnivel.deb", {200, RandomBytes(1 << 20, 1)});
  // What the self-update does: the first download while the flag is clear reports progress.
  std::shared_ptr<Downloader> update = Downloader::Create();
  update->setProgressDelegate(&progress_, {.param = "update", .type = "0"});
  g_fixing = true;
  update->asynchronousDownload_failure_success(
      server_.Url("/update/Tarnivel.deb"), [](const DownloadError&) { g_fixing = false; },
      [](DownloadedFile&, const std::string&) { g_fixing = false; });

  AddItem("ukey", {ServePackage("tarnivel-driver", 1 << 20)});
  RepairAndWait("ukey", "7");
  EXPECT_EQ(testing::CountOf(page_.scripts(), "setprogress('update','0','100')"), 1);
  EXPECT_EQ(testing::CountStartingWith(page_.scripts(), "setprogress('ukey','7',"), 1);
  EXPECT_EQ(testing::CountOf(page_.scripts(), "setprogress('ukey','7','0')"), 1);
  EXPECT_EQ(testing::CountOf(page_.scripts(), "calldequeue()"), 1);
  EXPECT_EQ(testing::CountOf(page_.scripts(), "fix_all_callback('ukey','7','1')"), 1);
}

TEST_F(RepairQueueTest, OnlyItemsOfTheRequestedTypeAreRepaired) {
  AddItem("other", {ServePackage("tarnivel-driver")});
  AddItem("empty", {});
  for (const char* type : {"ukey", "", "empty", "Other"}) RepairAndWait(type, "0");
  EXPECT_TRUE(page_.scripts().empty());
}

// The component check reports an item without "type" under the empty type; asking to repair
// that type must repair it.
TEST_F(RepairQueueTest, AnItemWithoutTypeIsRepairedAsTheEmptyType) {
  st_item_t untyped;
  untyped.installers.push_back(ServePackage("tarnivel-tools"));
  g_XMLinfo.m_items.push_back(untyped);
  const std::vector<std::string> scripts = RepairAndWait("", "0");
  EXPECT_EQ(testing::CountOf(scripts, "fix_all_callback('','0','1')"), 1);
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-tools"), "1.0");
}

TEST_F(RepairQueueTest, ArgumentsReachThePageAsTheyWere) {
  AddItem("it's \"x\"\n", {ServePackage("tarnivel-driver")});
  RepairAndWait("it's \"x\"\n", "tag\\");
  EXPECT_EQ(testing::CountOf(page_.scripts(), "setprogress('it\\'s \\\"x\\\"\\n','tag\\\\','0')"),
            1);
  EXPECT_EQ(
      testing::CountOf(page_.scripts(), "fix_all_callback('it\\'s \\\"x\\\"\\n','tag\\\\','1')"),
      1);
}

// An install that cannot run still ends its order: the page hears the family's callback once,
// so that its queue moves on, and the package file goes.
TEST_F(RepairQueueTest, RefusedInstallsStillEndWithTheirCallback) {
  struct Case {
    const char* what;
    std::function<void()> set_up;
  };
  const Case cases[] = {
      {"no privileged runner at all", [] { auther.reset(); }},
      {"an auther without a runner", [] { auther = std::make_unique<Auther>(nullptr); }},
      {"a runner that refuses",
       [] { auther = std::make_unique<Auther>(testing::QuietServices().privileged_runner); }},
  };
  for (const Case& c : cases) {
    c.set_up();
    g_XMLinfo = CXMLinfo{};
    AddItem("ukey", {ServePackage("tarnivel-driver")});
    for (bool single : {false, true}) {
      page_.TakeScripts();
      const std::vector<std::string> scripts = RepairAndWait("ukey", "5", single);
      EXPECT_EQ(scripts.back(),
                single ? "fix_single_callback('ukey','5')" : "fix_all_callback('ukey','5','1')")
          << c.what;
      EXPECT_EQ(testing::CountStartingWith(scripts, "fix_"), 1) << c.what;
      EXPECT_EQ(testing::CountOf(scripts, "calldequeue()"), 1) << c.what;
      EXPECT_EQ(LeftInPackagesDir(), std::vector<std::string>{}) << c.what;
    }
  }
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-driver"), "");
}

TEST_F(RepairQueueTest, SavedCopiesDropDirectoriesAndReplaceOlderFiles) {
  struct Case {
    std::string suggested;
    std::optional<std::string> saved;
  };
  const Case cases[] = {
      {"pkg.deb", "pkg.deb"},    {"a/b/c.deb", "c.deb"}, {"../../x.deb", "x.deb"},
      {"/etc/passwd", "passwd"}, {"..", std::nullopt},   {".", std::nullopt},
      {"", std::nullopt},        {"dir/", std::nullopt}, {"dir/..", std::nullopt},
      {"a\\b.deb", "a\\b.deb"},
  };
  const testing::TempDir target;
  testing::WriteFile(target.path() + "/pkg.deb", "older package");
  for (const Case& c : cases) {
    const std::string source = dir_.path() + "/downloaded";
    testing::WriteFile(source, "bytes of " + c.suggested);
    const DownloadedFile file(source, 0, "", "", false);
    EXPECT_EQ(SaveDownloadedFile(target.path(), file, c.suggested), c.saved) << c.suggested;
    if (c.saved) {
      EXPECT_EQ(testing::ReadFile(target.path() + "/" + *c.saved), "bytes of " + c.suggested);
    }
  }
  // Only the saved names, and no temporary files, are left.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(target.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a\\b.deb", "c.deb", "passwd", "pkg.deb", "x.deb"}));
}

}  // namespace
}  // namespace tarnivel
