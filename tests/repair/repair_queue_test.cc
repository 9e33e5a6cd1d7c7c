#include "repair/repair_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
    auther.reset();
    g_XMLinfo = CXMLinfo{};
  }

  // Builds a package with about `size` bytes of content, serves it at /packages/<name>.deb and
  // returns the catalogue record that points at it.
  st_download_info ServePackage(const std::string& name, size_t size = 4096) {
    const std::string deb =
        testing::BuildDeb(dir_.path(), name, "1.0",
                          {{"opt/" + name + "/data", RandomBytes(size, size + name.size())}});
    const std::string bytes = testing::ReadFile(deb);
    server_.Route("/packages/" + name + ".deb", {200, bytes});
    return {testing::Md5Hex(bytes), server_.Url("/packages/" + name + ".deb")};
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
  EXPECT_TRUE(testing::FileExists(PackagesDir() + "/tarnivel-driver.deb"));
  EXPECT_TRUE(testing::FileExists(PackagesDir() + "/tarnivel-tools.deb"));
  EXPECT_FALSE(g_fixing);
}

TEST_F(RepairQueueTest, SingleRequestsCompleteWithTheirOwnCallback) {
  AddItem("ukey", {ServePackage("tarnivel-driver")});
  RepairAndWait("ukey", "0", /*single=*/true);
  EXPECT_EQ(testing::CountOf(page_.scripts(), "fix_single_callback('ukey','0')"), 1);
  EXPECT_EQ(testing::CountStartingWith(page_.scripts(), "fix_all_callback"), 0);
  EXPECT_EQ(testing::CountOf(page_.scripts(), "calldequeue()"), 1);
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-driver"), "1.0");
}

TEST_F(RepairQueueTest, FailedDownloadsAndWrongDigestsInstallNothing) {
  const st_download_info good = ServePackage("tarnivel-driver");
  HttpResponse dot_dot{200, testing::ReadFile(dir_.path() + "/tarnivel-driver_1.0.deb")};
  dot_dot.headers["Content-Disposition"] = "attachment; filename=\"..\"";
  server_.Route("/dotdot", dot_dot);
  server_.Route("/", {200, "root of the server"});
  struct Case {
    const char* what;
    st_download_info installer;
  };
  const Case cases[] = {
      {"digest of other bytes", {testing::Md5Hex("other bytes"), good.url}},
      {"digest in capitals",
       {[&] {
          std::string upper = good.md5;
          for (char& c : upper) c = static_cast<char>(g_ascii_toupper(c));
          return upper;
        }(),
        good.url}},
      {"no digest", {"", good.url}},
      {"error page", {good.md5, server_.Url("/packages/missing.deb")}},
      {"refused connection", {good.md5, "http://127.0.0.1:1/tarnivel-driver.deb"}},
      {"not a url", {good.md5, "no url here"}},
      {"name '..'", {good.md5, server_.Url("/dotdot")}},
      {"no name at all", {testing::Md5Hex("root of the server"), server_.Url("/")}},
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
  }
  EXPECT_EQ(testing::CountStartingWith(page_.scripts(), "fix_all_callback"), 0);
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-driver"), "");
  // A package that failed its check stays where it was saved; nothing lands outside the folder.
  EXPECT_TRUE(testing::FileExists(PackagesDir() + "/tarnivel-driver.deb"));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.root())) {
    const std::string path = entry.path().string();
    if (entry.is_regular_file()) {
      EXPECT_EQ(path.rfind(PackagesDir() + "/", 0), 0u) << path;
    }
  }
}

TEST_F(RepairQueueTest, DownloadOverlappingASelfUpdateReportsNoProgress) {
  server_.Route("/update/Tarnivel.deb", {200, RandomBytes(1 << 20, 1)});
  // What the self-update does: the first download while the flag is clear reports progress.
  std::shared_ptr<Downloader> update = Downloader::Create();
  update->setProgressDelegate(&progress_, {.param = "update", .type = "0"});
  g_fixing = true;
  update->asynchronousDownload_failure_success(
      server_.Url("/update/Tarnivel.deb"), [](const DownloadError&) { g_fixing = false; },
      [](ByteBuffer&, const std::string&) { g_fixing = false; });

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

TEST_F(RepairQueueTest, WithoutThePrivilegedRunnerNothingIsInstalled) {
  auther.reset();
  AddItem("ukey", {ServePackage("tarnivel-driver")});
  RepairAndWait("ukey", "0");
  EXPECT_EQ(testing::CountOf(page_.scripts(), "calldequeue()"), 1);
  EXPECT_EQ(testing::CountStartingWith(page_.scripts(), "fix_all_callback"), 0);
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-driver"), "");
}

TEST_F(RepairQueueTest, SavedNamesDropDirectoriesAndReplaceOlderFiles) {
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
  testing::WriteFile(PackagesDir() + "/pkg.deb", "older package");
  for (const Case& c : cases) {
    ByteBuffer body;
    ASSERT_TRUE(body.Append("bytes of " + c.suggested));
    EXPECT_EQ(SavePackage(body, c.suggested), c.saved) << c.suggested;
    if (c.saved) {
      EXPECT_EQ(testing::ReadFile(PackagesDir() + "/" + *c.saved), "bytes of " + c.suggested);
    }
  }
  // Only the saved names, and no temporary files, are left.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PackagesDir())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a\\b.deb", "c.deb", "passwd", "pkg.deb", "x.deb"}));
}

}  // namespace
}  // namespace tarnivel
