// The Debian package of this build tree, made with CPack, examined as a file and installed into a
// scratch dpkg root: the installed tarnivel-bridge finds its resources folder and the bank's key
// from where it lies, and removing the packages leaves nothing behind.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/glib_handles.h"
#include "tarnivel/deployment.h"
#include "tests/catalogue/catalogue_fixtures.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/bridge_session.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

namespace fs = std::filesystem;
using Scripts = std::vector<std::string>;

struct ToolResult {
  int status = -1;
  std::string out;
  std::string err;
  std::string Describe() const { return "status " + std::to_string(status) + "\n" + out + err; }
};

// Runs `argv` without a shell; standard input from `stdin_path` when given.
ToolResult RunTool(const std::vector<std::string>& argv, const std::string& stdin_path = {}) {
  GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE |
      G_SUBPROCESS_FLAGS_SEARCH_PATH_FROM_ENVP)));
  if (!stdin_path.empty())
    g_subprocess_launcher_set_stdin_file_path(launcher.get(), stdin_path.c_str());
  std::vector<const gchar*> vector;
  for (const std::string& argument : argv) vector.push_back(argument.c_str());
  vector.push_back(nullptr);

  ToolResult result;
  GErrorPtr error;
  GObjectPtr<GSubprocess> process(
      g_subprocess_launcher_spawnv(launcher.get(), vector.data(), error.out()));
  if (!process) {
    result.err = error.message();
    return result;
  }
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  g_subprocess_communicate(process.get(), nullptr, nullptr, &out, &err, error.out());
  GBytesPtr out_owner(out);
  GBytesPtr err_owner(err);
  for (auto [bytes, text] : {std::pair{out, &result.out}, std::pair{err, &result.err}}) {
    gsize size = 0;
    const auto* data =
        bytes != nullptr ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
    if (data != nullptr) text->assign(data, size);
  }
  if (g_subprocess_get_if_exited(process.get())) {
    result.status = g_subprocess_get_exit_status(process.get());
  }
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The package names of a Depends field, alternatives included, without version constraints.
std::set<std::string> DependencyNames(const std::string& field) {
  std::set<std::string> names;
  std::string name;
  bool in_constraint = false;
  auto flush = [&] {
    if (!name.empty()) names.insert(name);
    name.clear();
  };
  for (char c : field) {
    if (c == '(') in_constraint = true;
    if (c == ')') in_constraint = false;
    if (in_constraint || c == ')') continue;
    if (c == ',' || c == '|' || c == ' ' || c == ':') {
      flush();
      in_constraint = c == ':';  // an architecture qualifier runs to the next separator
    } else {
      name += c;
    }
  }
  flush();
  return names;
}

// Width and height of a PNG file, or {0, 0} when it is not one.
std::pair<int, int> PngSize(const std::string& path) {
  const std::string bytes = testing::ReadFile(path);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  auto number = [&](size_t at) {
    int value = 0;
    for (size_t i = at; i < at + 4; ++i) value = value * 256 + static_cast<unsigned char>(bytes[i]);
    return value;
  };
  return {number(16), number(20)};
}

// Everything under `root` except the dpkg database itself, as paths relative to `root`.
std::vector<std::string> FilesOutsideTheDatabase(const std::string& root) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (relative == "var" || relative == "var/lib" || relative.rfind("var/lib/dpkg", 0) == 0) {
      continue;
    }
    found.push_back(relative);
  }
  return found;
}

class DebianPackage : public ::testing::Test {
 protected:
  // Packing strips and examines every executable: done once for all tests.
  static void SetUpTestSuite() {
    output_ = std::make_unique<testing::TempDir>();
    const ToolResult packed =
        RunTool({TARNIVEL_CPACK_COMMAND, "-G", "DEB", "--config",
                 std::string(TARNIVEL_BUILD_DIR) + "/CPackConfig.cmake", "-B", output_->path()});
    for (const fs::directory_entry& entry : fs::directory_iterator(output_->path())) {
      if (entry.path().extension() == ".deb") deb_ = entry.path().string();
    }
    if (deb_.empty()) pack_failure_ = packed.Describe();
  }
  static void TearDownTestSuite() { output_.reset(); }

  void SetUp() override {
    ASSERT_FALSE(deb_.empty()) << "cpack made no package:\n" << pack_failure_;
  }

  static std::string Field(const std::string& name) {
    ToolResult field = RunTool({"dpkg-deb", "--field", deb_, name});
    return field.status == 0 ? field.out.substr(0, field.out.find_last_not_of('\n') + 1) : "";
  }

  ToolResult ScratchDpkg(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"dpkg", "--root=" + root_, "--force-script-chrootless",
                                  "--log=/dev/null"};
    if (geteuid() != 0) argv.emplace_back("--force-not-root");
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv);
  }

  static std::unique_ptr<testing::TempDir> output_;
  static std::string deb_;
  static std::string pack_failure_;

  testing::TempHome home_;
  testing::TempDir work_;
  const std::string root_ = work_.path() + "/root";
};

std::unique_ptr<testing::TempDir> DebianPackage::output_;
std::string DebianPackage::deb_;
std::string DebianPackage::pack_failure_;

TEST_F(DebianPackage, ControlNamesThePackageAndTheLibrariesItRunsWith) {
  EXPECT_EQ(Field("Package"), deployment::kPackageName);
  EXPECT_EQ(Field("Version"), deployment::kVersion);
  const ToolResult architecture = RunTool({"dpkg", "--print-architecture"});
  EXPECT_EQ(Field("Architecture") + "\n", architecture.out);

  const std::set<std::string> depends = DependencyNames(Field("Depends"));
  for (const char* needed :
       {"libc6", "libstdc++6", "libglib2.0-0", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libsoup-3.0-0",
        "libssl3", "libxml2", "libjsoncpp25", "libsqlite3-0", "libudev1",
        "libayatana-appindicator3-1", "pkexec"}) {
    EXPECT_TRUE(depends.count(needed)) << needed << " missing from: " << Field("Depends");
  }
}

TEST_F(DebianPackage, HoldsTheAssistantWithoutTheBanksKey) {
  const ToolResult listing = RunTool({"dpkg-deb", "--contents", deb_});
  ASSERT_EQ(listing.status, 0) << listing.Describe();
  std::set<std::string> paths;
  for (const std::string& line : Lines(listing.out)) {
    // "-rwxr-xr-x root/root 12345 2024-01-01 00:00 ./usr/bin/x [-> target]"
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    const size_t path = line.find(" ./");
    ASSERT_NE(path, std::string::npos) << line;
    std::string entry = line.substr(path + 2);
    if (entry.size() > 1 && entry.back() == '/') entry.pop_back();
    paths.insert(entry);
    EXPECT_TRUE(entry == "/" || entry.rfind("/usr", 0) == 0) << entry;
  }
  const std::string helper =
      std::string(deployment::kInstallLibexecDir) + "/tarnivel/tarnivel-install-helper";
  for (const std::string& expected :
       {std::string("/usr/lib/tarnivel/Tarnivel"),
        std::string("/usr/bin/tarnivel -> ../lib/tarnivel/Tarnivel"),
        std::string("/usr/bin/tarnivel-bridge"), std::string("/usr/bin/tarnivel-catalogue"), helper,
        std::string("/usr/share/tarnivel/resource/index.html"),
        std::string("/usr/share/tarnivel/App.ico"),
        std::string("/usr/share/applications/org.tarnivel.Tarnivel.desktop"),
        std::string("/usr/share/icons/hicolor/scalable/apps/org.tarnivel.Tarnivel.svg"),
        std::string("/usr/share/polkit-1/actions/org.tarnivel.install-helper.policy")}) {
    EXPECT_TRUE(paths.count(expected)) << expected;
  }
  EXPECT_EQ(helper, "/usr/libexec/tarnivel/tarnivel-install-helper")
      << "the build's install prefix is not the package's";
  for (const std::string& path : paths) {
    EXPECT_EQ(path.find(deployment::kCatalogueKeyFile), std::string::npos) << path;
  }
}

TEST_F(DebianPackage, DesktopEntryAndIconsAreValid) {
  const std::string tree = work_.path() + "/tree";
  ASSERT_EQ(RunTool({"dpkg-deb", "--extract", deb_, tree}).status, 0);
  const std::string icons = tree + "/usr/share/icons/hicolor/";
  for (int size : {16, 32, 48}) {
    const std::string png = icons + std::to_string(size) + "x" + std::to_string(size) +
                            "/apps/org.tarnivel.Tarnivel.png";
    EXPECT_EQ(PngSize(png), std::make_pair(size, size)) << png;
  }
  const std::string polkit =
      testing::ReadFile(tree + "/usr/share/polkit-1/actions/org.tarnivel.install-helper.policy");
  EXPECT_NE(polkit.find(">/usr/libexec/tarnivel/tarnivel-install-helper<"), std::string::npos);

  gchar* validator = g_find_program_in_path("desktop-file-validate");
  GCharPtr validator_owner(validator);
  if (validator == nullptr) GTEST_SKIP() << "desktop-file-validate is not installed";
  const ToolResult validation =
      RunTool({validator, tree + "/usr/share/applications/org.tarnivel.Tarnivel.desktop"});
  EXPECT_EQ(validation.status, 0) << validation.Describe();
  EXPECT_EQ(validation.out + validation.err, "");
}

TEST_F(DebianPackage, InstallsRunsTheBridgeFromItsPlaceAndRemovesCleanly) {
  testing::MakeScratchDpkgRoot(root_);
  // The scratch database knows none of the libraries: only their presence is forced.
  ToolResult install = ScratchDpkg({"--force-depends", "-i", deb_});
  ASSERT_EQ(install.status, 0) << install.Describe();

  // The bank's key, deployed as its package of its own.
  const std::string key = work_.path() + "/catalogue-key.der";
  testing::WriteFile(key, testing::PrivateKeyDer(testing::TestKey()));
  const ToolResult key_package =
      RunTool({TARNIVEL_KEY_PACKAGE_SCRIPT, key, "1", work_.path() + "/packages"});
  ASSERT_EQ(key_package.status, 0) << key_package.Describe();
  install = ScratchDpkg({"-i", Lines(key_package.out).back()});
  ASSERT_EQ(install.status, 0) << install.Describe();
  const ToolResult audit = ScratchDpkg({"--audit"});
  EXPECT_EQ(audit.status, 0) << audit.Describe();
  EXPECT_EQ(audit.out, "");
  EXPECT_EQ(testing::InstalledVersion(root_, deployment::kPackageName), deployment::kVersion);

  // The window's executable starts from its place with its libraries (and refuses a bad option).
  EXPECT_EQ(RunTool({root_ + "/usr/bin/tarnivel", "--bogus"}).status, 2);

  // A catalogue sealed with the installed tool for the public half of the deployed key.
  const std::string public_key = work_.path() + "/public.pem";
  const std::string document = work_.path() + "/catalogue.xml";
  testing::WriteFile(public_key, testing::PublicKeyPem(testing::TestKey()));
  testing::WriteFile(document,
                     "<catalogue><item type=\"ctl\" flag=\"1\" name=\"Control\"/></catalogue>");
  const ToolResult sealed = RunTool(
      {root_ + "/usr/bin/tarnivel-catalogue", "seal", "--public-key", public_key}, document);
  ASSERT_EQ(sealed.status, 0) << sealed.Describe();
  testing::WriteFile(work_.path() + "/item.txt", sealed.out);

  const std::string bridge = root_ + "/usr/bin/tarnivel-bridge";
  testing::BridgeResult configured = testing::RunBridgeAt(
      bridge,
      {testing::MethodRequest("save_setting", "configurl", "file://" + work_.path() + "/item.txt")},
      {"--no-load"});
  ASSERT_EQ(configured.exit_status, 0) << configured.diagnostics;
  // setBottomNet comes only once the page was found in the installed resources folder.
  testing::BridgeResult loaded = testing::RunBridgeAt(
      bridge, {testing::MethodRequest("loadxml"), testing::PromptRequest("loadxml")}, {});
  EXPECT_EQ(loaded.exit_status, 0);
  EXPECT_EQ(loaded.Callbacks(),
            (Scripts{R"(AddCheckitem("[{\"id\":\"ctl\",\"name\":\"Control\"}]"))",
                     "setBottomNet('1')", "check_net(\"1\")", "setIteminfo(0,'flag','1')",
                     "setIteminfo(0,'name','Control')", "setIteminfo(0,'type','ctl')"}))
      << loaded.diagnostics;
  ASSERT_EQ(loaded.Answers().size(), 1u);
  EXPECT_EQ(loaded.Answers()[0], "1");

  const ToolResult removal = ScratchDpkg(
      {"-r", std::string(deployment::kPackageName) + "-catalogue-key", deployment::kPackageName});
  ASSERT_EQ(removal.status, 0) << removal.Describe();
  EXPECT_EQ(testing::InstalledVersion(root_, deployment::kPackageName), "");
  EXPECT_EQ(FilesOutsideTheDatabase(root_), std::vector<std::string>{});
  for (const fs::directory_entry& entry : fs::directory_iterator(root_ + "/var/lib/dpkg/info")) {
    EXPECT_EQ(entry.path().filename().string().rfind(deployment::kPackageName, 0),
              std::string::npos)
        << entry.path();
  }
}

}  // namespace
}  // namespace tarnivel
