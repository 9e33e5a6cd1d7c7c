// The Debian package of this build tree, made with CPack, examined as a file and installed into a
// scratch dpkg root: the installed tarnivel-bridge finds its resources folder and the bank's key
// from where it lies, and removing the packages leaves nothing behind. Debian's own tools judge
// what a packager and a software centre look at: lintian the package, man and mandoc the manual
// pages, appstreamcli the AppStream metadata.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/glib_handles.h"
#include "shell/prompt_channel.h"
#include "shell/script_message_channel.h"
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

// The path of `program` on PATH; empty when it is not installed.
std::string ToolInPath(const char* program) {
  GCharPtr found(g_find_program_in_path(program));
  return found != nullptr ? found.get() : "";
}

// Everything under `root`, as paths relative to it.
std::set<std::string> FilesUnder(const std::string& root) {
  std::set<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    found.insert(fs::relative(entry.path(), root).string());
  }
  return found;
}

// Whether `word` stands in `text` on its own, not inside a longer name.
bool MentionsWord(const std::string& text, std::string_view word) {
  auto is_name_char = [](char c) { return g_ascii_isalnum(c) || c == '_'; };
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || !is_name_char(text[at - 1])) &&
        (end == text.size() || !is_name_char(text[end]))) {
      return true;
    }
  }
  return false;
}

// The long options ("--name") that a --help text lists, as a manual page's source writes them.
std::set<std::string> OptionsInManualForm(const std::string& help) {
  std::set<std::string> options;
  for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < help.size() && (g_ascii_islower(help[end]) || help[end] == '-')) ++end;
    std::string option = help.substr(at, end - at);
    // troff writes a minus sign, as options have it, as \-.
    for (size_t dash = option.find('-'); dash != std::string::npos;
         dash = option.find('-', dash + 2)) {
      option.insert(dash, "\\");
    }
    options.insert(option);
  }
  return options;
}

// The paragraphs of a deb822 file (Debian control syntax), each as field name -> value, a
// multi-line value with its continuation lines after line ends. Lines that are neither a field
// nor a continuation are collected under the name "".
using Deb822Paragraph = std::map<std::string, std::string>;
std::vector<Deb822Paragraph> Deb822Paragraphs(const std::string& text) {
  std::vector<Deb822Paragraph> paragraphs;
  std::string field;
  bool in_paragraph = false;
  for (const std::string& line : Lines(text)) {
    if (line.find_first_not_of(" \t") == std::string::npos) {
      in_paragraph = false;
      continue;
    }
    if (!in_paragraph) {
      paragraphs.emplace_back();
      in_paragraph = true;
      field.clear();
    }
    Deb822Paragraph& paragraph = paragraphs.back();
    const size_t colon = line.find(':');
    if (line[0] == ' ' || line[0] == '\t') {
      paragraph[field] += "\n" + line.substr(1);
    } else if (colon == std::string::npos) {
      paragraph[""] += line;
    } else {
      field = line.substr(0, colon);
      const size_t value = line.find_first_not_of(' ', colon + 1);
      paragraph[field] = value == std::string::npos ? "" : line.substr(value);
    }
  }
  return paragraphs;
}

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XPathContextFree {
  void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectFree {
  void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// The string value of an XPath expression over `doc` ("" when it selects nothing).
std::string XPathString(xmlDoc* doc, const std::string& expression) {
  std::unique_ptr<xmlXPathContext, XPathContextFree> context(xmlXPathNewContext(doc));
  if (!context) return {};
  const std::string as_string = "string(" + expression + ")";
  std::unique_ptr<xmlXPathObject, XPathObjectFree> result(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(as_string.c_str()), context.get()));
  if (!result || result->stringval == nullptr) return {};
  return reinterpret_cast<const char*>(result->stringval);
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

  // The package's files, unpacked into this test's folder; returns the folder.
  std::string Unpacked() const {
    const std::string tree = work_.path() + "/tree";
    const ToolResult extracted = RunTool({"dpkg-deb", "--extract", deb_, tree});
    EXPECT_EQ(extracted.status, 0) << extracted.Describe();
    return tree;
  }

  // The commands the package puts on PATH.
  static std::vector<std::string> Commands(const std::string& tree) {
    std::vector<std::string> commands;
    for (const fs::directory_entry& entry : fs::directory_iterator(tree + "/usr/bin")) {
      commands.push_back(entry.path().filename().string());
    }
    std::sort(commands.begin(), commands.end());
    return commands;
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
  const std::string tree = Unpacked();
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

// Beside errors and warnings, the informational tags of binaries built without Debian's hardening
// flags or shipped with the compiler's notes, which a fleet's security review looks for (in a
// tree built with those flags: the sanitizer tree is built without them).
TEST_F(DebianPackage, LintianReportsNoErrorNoWarningAndNoUnhardenedBinary) {
  const std::string lintian = ToolInPath("lintian");
  ASSERT_FALSE(lintian.empty()) << "lintian is not installed (scripts/install-deps.sh installs it)";
  const ToolResult report =
      RunTool({lintian, "--display-info", "--fail-on", "error,warning", deb_});
  const auto is_reported = [](const std::string& line) {
    return line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0 ||
           (TARNIVEL_HARDENED && line.rfind("I: ", 0) == 0 &&
            (line.find(": hardening-") != std::string::npos ||
             line.find(": binary-has-unneeded-section") != std::string::npos));
  };
  std::vector<std::string> tags;
  for (const std::string& line : Lines(report.out)) {
    if (is_reported(line)) tags.push_back(line);
  }
  EXPECT_EQ(tags, std::vector<std::string>{});
  EXPECT_EQ(report.status, 0) << report.Describe();
}

// Lintian judges the copyright file's format only in source packages: checked here as DEP-5
// defines it. The changelog is read with dpkg's own parser.
TEST_F(DebianPackage, CopyrightAndChangelogAreMachineReadable) {
  const std::string tree = Unpacked();
  const std::string doc = tree + "/usr/share/doc/" + deployment::kPackageName;
  const std::vector<Deb822Paragraph> paragraphs =
      Deb822Paragraphs(testing::ReadFile(doc + "/copyright"));
  ASSERT_GE(paragraphs.size(), 2u);
  Deb822Paragraph header = paragraphs[0];
  EXPECT_EQ(header["Format"], "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
  EXPECT_NE(header["Upstream-Name"], "");
  bool covers_every_file = false;
  std::set<std::string> named;
  std::set<std::string> with_text;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    Deb822Paragraph paragraph = paragraphs[i];
    EXPECT_EQ(paragraph[""], "") << "paragraph " << i << " has lines that are not fields";
    if (i == 0) continue;
    const std::string& license = paragraph["License"];
    const std::string name = license.substr(0, license.find('\n'));
    EXPECT_NE(name, "") << "paragraph " << i << " names no license";
    if (license.find('\n') != std::string::npos) with_text.insert(name);
    if (paragraph.count("Files")) {
      EXPECT_NE(paragraph["Copyright"], "") << "paragraph " << i;
      covers_every_file = covers_every_file || paragraph["Files"] == "*";
      named.insert(name);
    } else {
      EXPECT_TRUE(paragraph.count("License"))
          << "paragraph " << i << " is neither Files nor License";
    }
  }
  EXPECT_TRUE(covers_every_file) << "no Files: * paragraph";
  for (const std::string& license : named) {
    EXPECT_TRUE(with_text.count(license)) << license << " has no license text";
  }

  const std::string changelog = work_.path() + "/changelog";
  testing::WriteFile(changelog, RunTool({"gzip", "-dc", doc + "/changelog.gz"}).out);
  const ToolResult version = RunTool({"dpkg-parsechangelog", "-l", changelog, "-S", "Version"});
  EXPECT_EQ(version.status, 0) << version.Describe();
  EXPECT_EQ(version.out, Field("Version") + "\n");
}

TEST_F(DebianPackage, CommandsAnswerHelpAndVersionWithoutStartingAnything) {
  const std::string tree = Unpacked();
  // Without a display or a session bus: the window would fail if it tried to open one.
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) {
    home_.SetEnv(variable, std::nullopt);
  }
  const std::set<std::string> home_before = FilesUnder(home_.root());
  const std::vector<std::string> commands = Commands(tree);
  ASSERT_EQ(commands,
            (std::vector<std::string>{"tarnivel", "tarnivel-bridge", "tarnivel-catalogue"}));

  for (const std::string& command : commands) {
    const std::string executable = tree + "/usr/bin/" + command;
    const ToolResult version = RunTool({executable, "--version"});
    EXPECT_EQ(version.status, 0) << version.Describe();
    EXPECT_EQ(version.out, command + " " + Field("Version") + "\n");
    EXPECT_EQ(version.err, "");

    // Asked for after other arguments too, as GNU programs answer it.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"},
          {"--resources", "/nonexistent", "--help"},
          {"seal", "--public-key", "/nonexistent", "--help"}}) {
      std::vector<std::string> argv{executable};
      argv.insert(argv.end(), arguments.begin(), arguments.end());
      const ToolResult help = RunTool(argv);
      EXPECT_EQ(help.status, 0) << command << " " << arguments.front() << "\n" << help.Describe();
      EXPECT_EQ(help.out.rfind("usage: " + command + " ", 0), 0u) << help.out;
      EXPECT_NE(help.out.find("See " + command + "(1)"), std::string::npos) << help.out;
      EXPECT_EQ(help.err, "");
    }
  }
  EXPECT_EQ(FilesUnder(home_.root()), home_before)
      << "--help or --version touched the user's files";
}

TEST_F(DebianPackage, EveryCommandHasAManualPageThatRendersWithoutWarnings) {
  const std::string tree = Unpacked();
  const std::string man = ToolInPath("man");
  const std::string lexgrog = ToolInPath("lexgrog");
  const std::string mandoc = ToolInPath("mandoc");
  ASSERT_FALSE(man.empty() || lexgrog.empty() || mandoc.empty())
      << "man-db and mandoc are not installed (scripts/install-deps.sh installs them)";
  // As lintian renders them.
  home_.SetEnv("MANWIDTH", "80");
  home_.SetEnv("LC_ALL", "C.UTF-8");

  // Beyond the options of --help, what each manual must explain: the bridge's whole protocol
  // (every method and prompt the page may use, every member of a request line and an event line)
  // and the catalogue tool's commands.
  std::map<std::string, std::vector<std::string>> must_name;
  for (std::string_view name : ScriptMethodNames()) must_name["tarnivel-bridge"].emplace_back(name);
  for (std::string_view name : PromptNames()) must_name["tarnivel-bridge"].emplace_back(name);
  for (const char* member :
       {"message", "handler", "prompt", "default", "run", "boxes", "callback", "answer", "box",
        "title", "text", "buttons", "result", "open", "error"}) {
    must_name["tarnivel-bridge"].push_back("\"" + std::string(member) + "\":");
  }
  must_name["tarnivel-catalogue"] = {"seal", "open"};

  for (const std::string& command : Commands(tree)) {
    SCOPED_TRACE(command);
    const std::string page = tree + "/usr/share/man/man1/" + command + ".1.gz";
    ASSERT_TRUE(testing::FileExists(page));

    const ToolResult rendered =
        RunTool({man, "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page});
    EXPECT_EQ(rendered.status, 0) << rendered.Describe();
    EXPECT_EQ(rendered.err, "");
    EXPECT_FALSE(rendered.out.empty());
    const ToolResult lint = RunTool({mandoc, "-T", "lint", "-W", "warning", page});
    EXPECT_EQ(lint.status, 0) << lint.Describe();
    EXPECT_EQ(lint.out + lint.err, "");
    // The NAME line that whatis and apropos index.
    const ToolResult whatis = RunTool({lexgrog, page});
    EXPECT_EQ(whatis.status, 0) << whatis.Describe();
    EXPECT_NE(whatis.out.find("\"" + command + " - "), std::string::npos) << whatis.out;

    const std::string source = RunTool({"gzip", "-dc", page}).out;
    const std::string help = RunTool({tree + "/usr/bin/" + command, "--help"}).out;
    for (const std::string& option : OptionsInManualForm(help)) {
      EXPECT_NE(source.find(option), std::string::npos) << option << " is not in the manual";
    }
    for (const std::string& word : must_name[command]) {
      EXPECT_TRUE(MentionsWord(source, word)) << word << " is not in the manual";
    }
  }
}

TEST_F(DebianPackage, AppStreamMetadataIsValidAndMatchesTheDesktopEntry) {
  const std::string tree = Unpacked();
  const std::string metainfo = tree + "/usr/share/metainfo/org.tarnivel.Tarnivel.metainfo.xml";
  ASSERT_TRUE(testing::FileExists(metainfo));

  const std::string appstreamcli = ToolInPath("appstreamcli");
  ASSERT_FALSE(appstreamcli.empty())
      << "appstreamcli is not installed (scripts/install-deps.sh installs appstream)";
  // The screenshots and links live under the project's .invalid domain, which no resolver
  // answers: validated as addresses, never fetched.
  const ToolResult validation =
      RunTool({appstreamcli, "validate", "--no-net", "--strict", metainfo});
  EXPECT_EQ(validation.status, 0) << validation.Describe();

  XmlDocPtr doc(xmlReadFile(metainfo.c_str(), nullptr, XML_PARSE_NONET));
  ASSERT_TRUE(doc);
  const std::string id = XPathString(doc.get(), "/component/id");
  EXPECT_EQ(id, "org.tarnivel.Tarnivel");
  const std::string desktop_id =
      XPathString(doc.get(), "/component/launchable[@type='desktop-id']");
  EXPECT_EQ(desktop_id, id + ".desktop");
  EXPECT_TRUE(testing::FileExists(tree + "/usr/share/applications/" + desktop_id)) << desktop_id;
  EXPECT_EQ(XPathString(doc.get(), "/component/releases/release[1]/@version"), Field("Version"));

  EXPECT_NE(XPathString(doc.get(), "count(/component/screenshots/screenshot)"), "0");
  EXPECT_EQ(XPathString(doc.get(), "count(/component/screenshots/screenshot[not(caption)])"), "0");
  for (const std::string& command : Commands(tree)) {
    EXPECT_EQ(XPathString(doc.get(), "count(/component/provides/binary[.='" + command + "'])"), "1")
        << command;
  }
}

TEST_F(DebianPackage, InstallsRunsTheBridgeFromItsPlaceAndRemovesCleanly) {
  testing::MakeScratchDpkgRoot(root_);
  // The scratch database knows none of the libraries: only their presence is forced.
  ToolResult install = ScratchDpkg({"--force-depends", "-i", deb_});
  ASSERT_EQ(install.status, 0) << install.Describe();

  // The bank's keys, deployed as their package of their own: the catalogue key and the public
  // half of the signing key.
  const std::string key = work_.path() + "/catalogue-key.der";
  testing::WriteFile(key, testing::PrivateKeyDer(testing::TestKey()));
  const std::string signing_key = work_.path() + "/catalogue-signing.pem";
  testing::WriteFile(signing_key, testing::SigningPublicKeyPem(testing::TestSigningKey()));
  const ToolResult key_package = RunTool({TARNIVEL_KEY_PACKAGE_SCRIPT, "--signing-key", signing_key,
                                          key, "1", work_.path() + "/packages"});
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
  // Signed with the installed tool, as the bank's IT does on its offline machine.
  const std::string private_signing_key = work_.path() + "/signing-key.pem";
  testing::WriteFile(private_signing_key, testing::SigningPrivateKeyPem(testing::TestSigningKey()));
  const ToolResult signature =
      RunTool({root_ + "/usr/bin/tarnivel-catalogue", "sign", "--private-key", private_signing_key},
              work_.path() + "/item.txt");
  ASSERT_EQ(signature.status, 0) << signature.Describe();
  testing::WriteFile(work_.path() + "/item.txt.sig", signature.out);
  struct stat deployed {};
  ASSERT_EQ(stat((root_ + "/usr/share/tarnivel/" + deployment::kCatalogueSigningKeyFile).c_str(),
                 &deployed),
            0);
  EXPECT_EQ(deployed.st_mode & 0777, 0644u);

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
  // The installed assistant checked the signature with the deployed key.
  EXPECT_EQ(loaded.diagnostics.find("not checked"), std::string::npos) << loaded.diagnostics;

  // Without its signature the same catalogue is none at all.
  fs::remove(work_.path() + "/item.txt.sig");
  testing::BridgeResult unsigned_load =
      testing::RunBridgeAt(bridge, {testing::PromptRequest("loadxml")}, {});
  EXPECT_EQ(unsigned_load.Callbacks(), (Scripts{"AddCheckitem(\"null\")", "setBottomNet('0')"}))
      << unsigned_load.diagnostics;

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
