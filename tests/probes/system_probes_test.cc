/*
 * Checks the system probes: MD5 digests of files, using known vectors and unusual file kinds, the
 * OS version parsed from an os-release file, which URLs reach the desktop, and integer formatting.
 * The file tests write into a TempDir and call both the plain digest and the chunked digest on the
 * same path, so the two must agree. The URL test swaps in a Desktop that only records what it is
 * asked to open.
 */
#include "probes/system_probes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

// The vectors include an empty file and a million 'a's, so both a zero-length read and reads
// across many chunks are covered.
TEST(FileDigest, KnownVectors) {
  testing::TempDir dir;
  const struct {
    std::string contents;
    const char* md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.path() + "/file";
    testing::WriteFile(path, c.contents);
    EXPECT_EQ(getFileMD5WithPath(path), c.md5);
    // Chunk sizes that split the data differently give the same digest; 0 means the default.
    for (size_t chunk : {0u, 1u, 63u, 8192u, 1u << 20}) {
      // One-byte chunks are skipped for inputs over 4096 bytes, which keeps the million-byte case
      // from being read one byte at a time.
      if (chunk == 1 && c.contents.size() > 4096) continue;
      EXPECT_EQ(FileMD5HashCreateWithPath(path, chunk), c.md5) << chunk;
    }
  }
}

// Only regular files are found and hashed. A FIFO or a device is never waited for: opening the
// FIFO or reading /dev/zero would not return.
TEST(FileDigest, OnlyRegularFilesAreFoundAndHashed) {
  testing::TempDir dir;
  testing::WriteFile(dir.path() + "/f", "abc");
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink((dir.path() + "/f").c_str(), (dir.path() + "/link").c_str()), 0);
  ASSERT_EQ(symlink((dir.path() + "/fifo").c_str(), (dir.path() + "/fifo-link").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir.path() + "/zero-link").c_str()), 0);
  const struct {
    std::string path;
    std::string md5;  // empty: not found
  } cases[] = {
      {dir.path() + "/f", "900150983cd24fb0d6963f7d28e17f72"},
      {dir.path() + "/link", "900150983cd24fb0d6963f7d28e17f72"},
      {dir.path() + "/missing", ""},
      {"", ""},
      {dir.path(), ""},
      {dir.path() + "/fifo", ""},
      {dir.path() + "/fifo-link", ""},
      {dir.path() + "/zero-link", ""},
      {"/dev/zero", ""},
      {"/dev/null", ""},
  };
  // FindFile, the plain digest and the chunked digest must agree on every path. A link to a
  // regular file counts as that file; everything else, including links to a FIFO or a device, is
  // not found and hashes to empty.
  for (const auto& c : cases) {
    EXPECT_EQ(FindFile(c.path), !c.md5.empty()) << c.path;
    EXPECT_EQ(getFileMD5WithPath(c.path), c.md5) << c.path;
    EXPECT_EQ(FileMD5HashCreateWithPath(c.path, 8192).value_or(""), c.md5) << c.path;
  }
}

TEST(OsVersion, ThreeNumbersFromVersionId) {
  testing::TempDir dir;
  const struct {
    const char* os_release;
    const char* version;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "12.0.0"},
      {"VERSION_ID=22.04\n", "22.4.0"},
      {"VERSION_ID='13.2.1'\n", "13.2.1"},
      {"VERSION_ID=\"1.2.3.4\"\n", "1.2.3"},
      {"NAME=rolling\n", "0.0.0"},
      {"VERSION_ID=\"\"\n", "0.0.0"},
  };
  for (const auto& c : cases) {
    testing::WriteFile(dir.path() + "/os-release", c.os_release);
    EXPECT_EQ(GetMacosFromOsRelease(dir.path() + "/os-release"), c.version) << c.os_release;
  }
  EXPECT_EQ(GetMacosFromOsRelease(dir.path() + "/missing"), "0.0.0");
  // On the real machine only the form is checked: exactly two dots.
  const std::string real = GetMacos();
  EXPECT_EQ(std::count(real.begin(), real.end(), '.'), 2);
}

TEST(OpenUrl, OnlyAbsoluteUrlsReachTheDesktop) {
  std::vector<std::string> opened;
  class Recorder final : public platform::Desktop {
   public:
    explicit Recorder(std::vector<std::string>& opened) : opened_(opened) {}
    void OpenUri(const std::string& uri) override { opened_.push_back(uri); }
    void OpenFile(const std::string&) override {}
    void OpenInTextEditor(const std::string&) override {}

   private:
    std::vector<std::string>& opened_;
  };
  Recorder desktop(opened);
  // Only the two strings with a scheme are passed to OpenUri, unchanged and with the query string
  // kept. Empty text, plain words and a relative path are dropped.
  for (const char* url : {"", "not a url", "relative/path", "https://bank.example/help?a=1",
                          "mailto:help@bank.example"}) {
    MyOpenUrl(desktop, url);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"https://bank.example/help?a=1",
                                              "mailto:help@bank.example"}));
}

TEST(IntToString, PlainDecimal) {
  EXPECT_EQ(intostring(0), "0");
  EXPECT_EQ(intostring(-42), "-42");
  EXPECT_EQ(intostring(2147483647), "2147483647");
  // The minimum is written as -2147483647 - 1 because 2147483648 does not fit in int, so the
  // literal -2147483648 would not have type int.
  EXPECT_EQ(intostring(-2147483647 - 1), "-2147483648");
}

}  // namespace
}  // namespace tarnivel
