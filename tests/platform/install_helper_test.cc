/*
 * Tests the privileged install helper, first through HelperRunner and then directly over its
 * framed pipe protocol. Each fixture test builds a scratch dpkg root and a small .deb, then
 * launches the helper under test with the staging, root and resources folders. Authorise must
 * succeed before Run does anything, and a runner that was never authorised, or whose helper failed
 * to start, gets EPERM. The runner tests check that dpkg -i of a package with its digest, and
 * removal of the assistant's own package, succeed. They also check that a list of other runs is
 * refused with no output, and that the protocol test gets the expected exit status and frame
 * kinds.
 */
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <gio/gunixoutputstream.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "base/glib_handles.h"
#include "platform/linux/install_helper/protocol.h"
#include "platform/linux/privileged_runners.h"
#include "tarnivel/deployment.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

namespace helper = platform::install_helper;
using platform::HelperRunner;
using platform::PrivilegedRun;

constexpr char kDpkg[] = "/usr/bin/dpkg";

struct RunResult {
  int status = -1;
  std::string output;
};

// Run streams output in chunks through the callback, so every chunk is appended, and the status is
// whatever Run returns.
RunResult RunThrough(HelperRunner& runner, const PrivilegedRun& run) {
  RunResult result;
  result.status = runner.Run(run, [&](std::string_view bytes) { result.output.append(bytes); });
  return result;
}

// std::filesystem::is_empty throws if the folder does not exist, so the check also needs staging
// to still exist after the run.
bool FolderIsEmpty(const std::string& dir) {
  return std::filesystem::is_empty(dir);
}

class InstallHelperTest : public ::testing::Test {
 protected:
  // The digest comes from the file's bytes, and it is the value a caller passes to the helper as
  // the package_md5 of a run.
  void SetUp() override {
    testing::MakeScratchDpkgRoot(root_);
    package_ = testing::BuildDeb(dir_.path(), "tarnivel-component", "1.0",
                                 {{"opt/tarnivel-component/readme", "component files\n"}});
    package_md5_ = testing::Md5Hex(testing::ReadFile(package_));
  }

  std::vector<std::string> LaunchCommand() const {
    // The helper takes its arguments in this order: staging folder, dpkg root, resources folder.
    return {INSTALL_HELPER_UNDER_TEST, staging_, root_, resources_};
  }

  testing::TempDir dir_;
  // No signing key: the caller's digest decides, as before catalogues were signed.
  const std::string resources_ = dir_.path() + "/resources";
  const std::string root_ = dir_.path() + "/root";
  const std::string staging_ = dir_.path() + "/staging";
  std::string package_;
  std::string package_md5_;
};

TEST_F(InstallHelperTest, InstallsItsOwnVerifiedCopy) {
  HelperRunner runner(LaunchCommand());
  ASSERT_TRUE(runner.Authorise());
  const RunResult result = RunThrough(runner, {kDpkg, {"-i", package_}, package_md5_});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Setting up tarnivel-component (1.0)"), std::string::npos)
      << result.output;
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-component"), "1.0");
  EXPECT_EQ(testing::ReadFile(root_ + "/opt/tarnivel-component/readme"), "component files\n");
  // The copy is gone, and only it was ever in the staging folder.
  EXPECT_TRUE(FolderIsEmpty(staging_));
  // Besides being empty, the staging folder must be open to its owner only, with mode 0700 and no
  // group or other bits.
  struct stat info {};
  ASSERT_EQ(stat(staging_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(InstallHelperTest, RefusesEverythingButTheInstallerOnAVerifiedPackage) {
  // Installing other-package first gives the removal cases a real target, and the final check that
  // it is still at 2.0 shows that they were refused.
  testing::RunScratchDpkg(root_,
                          {"-i", testing::BuildDeb(dir_.path(), "other-package", "2.0", {})});
  const std::string link = dir_.path() + "/link.deb";
  std::filesystem::create_symlink(package_, link);
  const std::string marker = dir_.path() + "/shell-ran";
  const std::string other_digest = testing::Md5Hex("something else");

  struct Case {
    const char* what;
    PrivilegedRun run;
  };
  // Each case differs from the accepted request in one way, and every one must fail with no output
  // at all.
  const Case cases[] = {
      {"another tool", {"/bin/sh", {"-c", "touch " + marker}, ""}},
      {"the installer by another path", {"/usr/bin/../bin/dpkg", {"-i", package_}, package_md5_}},
      {"a digest of other bytes", {kDpkg, {"-i", package_}, other_digest}},
      {"no digest", {kDpkg, {"-i", package_}, ""}},
      {"a digest that is not one", {kDpkg, {"-i", package_}, "../../etc/passwd"}},
      {"options before the action", {kDpkg, {"--force-all", "-i", package_}, package_md5_}},
      {"more than one package", {kDpkg, {"-i", package_, package_}, package_md5_}},
      {"a package reached through a link", {kDpkg, {"-i", link}, package_md5_}},
      {"a folder", {kDpkg, {"-i", dir_.path()}, package_md5_}},
      {"a missing file", {kDpkg, {"-i", dir_.path() + "/missing.deb"}, package_md5_}},
      {"removing another package", {kDpkg, {"-r", "other-package"}, ""}},
      {"another action", {kDpkg, {"--purge", "other-package"}, ""}},
  };
  HelperRunner runner(LaunchCommand());
  ASSERT_TRUE(runner.Authorise());
  for (const Case& c : cases) {
    const RunResult result = RunThrough(runner, c.run);
    EXPECT_NE(result.status, 0) << c.what;
    EXPECT_EQ(result.output, "") << c.what;
  }
  // The missing marker shows the shell command never ran, and the empty version shows none of the
  // -i cases installed anything.
  EXPECT_FALSE(testing::FileExists(marker));
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-component"), "");
  EXPECT_EQ(testing::InstalledVersion(root_, "other-package"), "2.0");

  // Refusals leave the helper serving; an upper-case digest names the same bytes.
  std::string upper = package_md5_;
  // The digest is hex, so only the letters a to f change, and the helper must treat the
  // case-changed form as the same digest.
  for (char& c : upper) c = static_cast<char>(g_ascii_toupper(c));
  EXPECT_EQ(RunThrough(runner, {kDpkg, {"-i", package_}, upper}).status, 0);
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-component"), "1.0");
}

TEST_F(InstallHelperTest, RefusesPackagesOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  // Giving the package to a different uid and gid must make the helper refuse with EACCES rather
  // than install it.
  ASSERT_EQ(chown(package_.c_str(), 65534, 65534), 0);
  HelperRunner runner(LaunchCommand());
  ASSERT_TRUE(runner.Authorise());
  EXPECT_EQ(RunThrough(runner, {kDpkg, {"-i", package_}, package_md5_}).status, EACCES);
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-component"), "");
}

TEST_F(InstallHelperTest, RefusesAStagingFolderOthersCanReach) {
  std::filesystem::create_directories(staging_);
  // Mode 0755 lets other users read and enter the folder, and the helper must answer EPERM rather
  // than use it.
  chmod(staging_.c_str(), 0755);
  HelperRunner runner(LaunchCommand());
  ASSERT_TRUE(runner.Authorise());
  EXPECT_EQ(RunThrough(runner, {kDpkg, {"-i", package_}, package_md5_}).status, EPERM);
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-component"), "");
}

TEST_F(InstallHelperTest, RemovesTheAssistantsOwnPackage) {
  const std::string own = deployment::kPackageName;
  ASSERT_TRUE(
      testing::RunScratchDpkg(root_, {"-i", testing::BuildDeb(dir_.path(), own, "3.1", {})}));
  HelperRunner runner(LaunchCommand());
  ASSERT_TRUE(runner.Authorise());
  const RunResult result = RunThrough(runner, {kDpkg, {"-r", own}, ""});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Removing " + own), std::string::npos) << result.output;
  EXPECT_EQ(testing::InstalledVersion(root_, own), "");
}

// The three launches are a missing binary, one that exits at once, and one that prints text other
// than a ready frame. None of them can be authorised.
TEST_F(InstallHelperTest, WithoutAHelperEveryRunIsRefused) {
  for (const std::vector<std::string>& launch :
       {std::vector<std::string>{"/nonexistent/helper"}, std::vector<std::string>{"/bin/false"},
        std::vector<std::string>{"/bin/echo", "not the helper"}}) {
    HelperRunner runner(launch);
    EXPECT_FALSE(runner.Authorise()) << launch.front();
    EXPECT_EQ(RunThrough(runner, {kDpkg, {"-i", package_}, package_md5_}).status, EPERM);
  }
  // A runner that could start the real helper but never called Authorise is refused the same way.
  HelperRunner never_authorised(LaunchCommand());
  EXPECT_EQ(RunThrough(never_authorised, {kDpkg, {"-i", package_}, package_md5_}).status, EPERM);
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-component"), "");
}

// Talks to the helper directly over pipes, frame by frame.
class HelperProcess {
 public:
  // The argv pointers borrow from the strings, which is fine because g_subprocess_newv uses them
  // only during the call, and the array ends with the nullptr it requires.
  explicit HelperProcess(const std::vector<std::string>& argv) {
    std::vector<const gchar*> vector;
    for (const std::string& argument : argv) vector.push_back(argument.c_str());
    vector.push_back(nullptr);
    process_.reset(g_subprocess_newv(vector.data(),
                                     static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                                   G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                                     nullptr));
    // Send writes to the raw stdin descriptor, while the FrameReader parses frames from the raw
    // stdout descriptor.
    in_fd_ = g_unix_output_stream_get_fd(
        G_UNIX_OUTPUT_STREAM(g_subprocess_get_stdin_pipe(process_.get())));
    reader_.emplace(g_unix_input_stream_get_fd(
        G_UNIX_INPUT_STREAM(g_subprocess_get_stdout_pipe(process_.get()))));
  }

  // With SIGPIPE ignored, a write to a helper that has already ended returns -1 and Send reports
  // false instead of the signal killing the test.
  bool Send(std::string_view bytes) { return write(in_fd_, bytes.data(), bytes.size()) >= 0; }
  // The read loops in the test stop as soon as this yields no frame.
  std::optional<helper::Frame> Receive() { return reader_->Next(); }
  // Closing stdin is what gives the helper its end of input.
  void CloseInput() {
    g_output_stream_close(g_subprocess_get_stdin_pipe(process_.get()), nullptr, nullptr);
  }
  // The process must have exited before its exit status can be read, so this waits first.
  int ExitStatus() {
    g_subprocess_wait(process_.get(), nullptr, nullptr);
    return g_subprocess_get_exit_status(process_.get());
  }

 private:
  GObjectPtr<GSubprocess> process_;
  int in_fd_ = -1;
  std::optional<helper::FrameReader> reader_;
};

// Catalogue pieces of the largest frame, one frame more than a catalogue may have.
std::string OversizedCatalogue() {
  // A frame is a kind letter, the payload length in decimal, a colon, then the payload, as in
  // "C4:abcd".
  const std::string piece =
      "C" + std::to_string(helper::kMaxPayload) + ":" + std::string(helper::kMaxPayload, 'A');
  std::string frames;
  // The loop runs while sent <= the limit, which adds one piece beyond the limit. With a limit of
  // three payloads, sent takes 0, 1, 2 and 3 payloads, giving four pieces.
  for (size_t sent = 0; sent <= kMaxCatalogueBytes; sent += helper::kMaxPayload) frames += piece;
  return frames;
}

TEST_F(InstallHelperTest, ProtocolFramesAndEndings) {
  // A helper that ends in the middle of a long input must not take the test with it.
  signal(SIGPIPE, SIG_IGN);
  struct Case {
    const char* what;
    std::string input;
    int exit_status;
    std::string kinds;  // of the frames after the ready frame, first and last
  };
  // The request asks for dpkg -i of the package with its real digest, and it is framed below as a
  // Q frame of its own length.
  const std::string request = *helper::EncodeRequest({package_md5_, kDpkg, {"-i", package_}});
  // A clean end of input or a broken frame ends with status 0, an unknown kind or an oversized or
  // malformed field ends with 2, and only the cases that reach a request produce frames from S to
  // E.
  const Case cases[] = {
      {"end of input", "", 0, ""},
      {"a frame of another kind", "S1:0", 2, ""},
      {"a request with one field", "Q3:abc", 2, ""},
      {"a signature over its size", "V2000:" + std::string(2000, 'A'), 2, ""},
      {"a catalogue over its size", OversizedCatalogue(), 2, ""},
      {"a catalogue, then a request",
       "C4:abcdV4:sig=Q" + std::to_string(request.size()) + ":" + request, 0, "SE"},
      {"a broken frame ends the session", "Q1x:a", 0, ""},
      {"a request, then the end", "Q" + std::to_string(request.size()) + ":" + request, 0, "SE"},
  };
  for (const Case& c : cases) {
    HelperProcess process(LaunchCommand());
    // The helper sends a ready frame with payload "1" before it reads any input, and each case
    // checks it first.
    const std::optional<helper::Frame> ready = process.Receive();
    ASSERT_TRUE(ready.has_value()) << c.what;
    EXPECT_EQ(ready->kind, helper::kReady);
    EXPECT_EQ(ready->payload, "1");
    process.Send(c.input);
    process.CloseInput();
    std::string kinds;
    while (std::optional<helper::Frame> frame = process.Receive()) kinds += frame->kind;
    EXPECT_EQ(process.ExitStatus(), c.exit_status) << c.what;
    // Only the first and last kinds are compared, so any number of output frames in between is
    // allowed.
    const std::string ends = kinds.empty() ? "" : std::string({kinds.front(), kinds.back()});
    EXPECT_EQ(ends, c.kinds) << c.what;
  }
  // With no signing key in resources, the cases that send a request, including the one after an
  // unsigned catalogue, install the package.
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-component"), "1.0");
}

TEST(InstallHelperProtocol, RequestsSurviveEncoding) {
  // The arguments include a space and an empty string, so the encoding must keep field boundaries
  // without relying on separators in the text.
  const helper::Request request{"0123", "/usr/bin/dpkg", {"-i", "/a b/c.deb", ""}};
  const std::optional<std::string> encoded = helper::EncodeRequest(request);
  ASSERT_TRUE(encoded.has_value());
  const std::optional<helper::Request> decoded = helper::DecodeRequest(*encoded);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->package_md5, request.package_md5);
  EXPECT_EQ(decoded->tool, request.tool);
  EXPECT_EQ(decoded->args, request.args);
  // An argument with an embedded NUL cannot be encoded, and a payload with a single field does not
  // decode.
  EXPECT_FALSE(helper::EncodeRequest({"", "/usr/bin/dpkg", {std::string("a\0b", 3)}}));
  EXPECT_FALSE(helper::DecodeRequest("only-one-field"));
}

}  // namespace
}  // namespace tarnivel
