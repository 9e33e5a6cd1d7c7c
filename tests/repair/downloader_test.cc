/*
 * Drives Downloader against a loopback HTTP test server and checks what reaches its handlers.
 * Download starts one transfer, drops its own reference so the transfer has to keep itself alive,
 * pumps the main context until no download work is pending, and then checks four things: exactly
 * one handler ran, it did not run inside the start call, the reported size and digests match the
 * saved bytes, and the packages folder holds nothing but a file the handler kept. The tests vary
 * body framing, size limits, file names, unusable URLs, a stalled server and a large body, and
 * EscapeUrlText is checked on its own.
 */
#include "repair/downloader.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/main_thread.h"
#include "base/unique_fd.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

using testing::HttpResponse;
using testing::HttpTestServer;

// Records every progress call in order, so a test can compare the fractions and check that each
// call carried the order given to setProgressDelegate.
class ProgressRecorder final : public ProGress {
 public:
  void postPro_with(double fraction, const RepairOrder& param) override {
    fractions.push_back(fraction);
    params.push_back(param);
  }
  std::vector<double> fractions;
  std::vector<RepairOrder> params;
};

// The defaults are values a success handler overwrites: size -1 and https true mean no handler
// ran. That way the checks in Download fail instead of passing on untouched fields.
struct Outcome {
  int successes = 0;
  int failures = 0;
  bool handler_ran_during_start = false;
  std::string body;  // the saved file's bytes, as the success handler found them
  std::string file_name;
  std::string path;
  // Stays -1 until the success handler copies the file's size in.
  int64_t size = -1;
  std::string md5;
  std::string sha256;
  // True by default, so the loopback-is-not-HTTPS check only passes once a handler has set it.
  bool https = true;
  int64_t length = 0;
  std::optional<DownloadError> error;
  std::vector<double> progress;
};

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Downloads `url`; `keep`, when given, receives the saved file from the success handler.
Outcome Download(const std::string& url, bool with_delegate,
                 std::optional<DownloadedFile>* keep = nullptr) {
  Outcome outcome;
  ProgressRecorder recorder;
  {
    // The downloader lives only in this block, so the success lambda reads length() through a raw
    // pointer rather than this reference.
    std::shared_ptr<Downloader> downloader = Downloader::Create();
    if (with_delegate) {
      downloader->setProgressDelegate(&recorder, {.param = "p", .type = "t"});
    }
    Downloader* raw = downloader.get();
    downloader->asynchronousDownload_failure_success(
        url,
        [&outcome](const DownloadError& error) {
          ++outcome.failures;
          outcome.error = error;
        },
        [&outcome, raw, keep](DownloadedFile& file, const std::string& file_name) {
          ++outcome.successes;
          outcome.body = testing::ReadFile(file.path());
          outcome.file_name = file_name;
          outcome.path = file.path();
          outcome.size = file.size();
          outcome.md5 = file.md5();
          outcome.sha256 = file.sha256();
          outcome.https = file.https();
          outcome.length = raw->length();
          if (keep != nullptr) keep->emplace(std::move(file));
        });
    // Handlers must run later from the main context, never inside
    // asynchronousDownload_failure_success; a count above zero here means one ran synchronously.
    outcome.handler_ran_during_start = outcome.successes + outcome.failures > 0;
  }
  // The caller's reference is gone: the running download keeps itself alive.
  EXPECT_TRUE(testing::PumpUntilIdle(std::chrono::seconds(60)));
  outcome.progress = recorder.fractions;
  for (const RepairOrder& param : recorder.params) {
    EXPECT_EQ(param, (RepairOrder{.param = "p", .type = "t"}));
  }
  // Each call must end in exactly one of the two handlers, whether the download succeeded or
  // failed.
  EXPECT_EQ(outcome.successes + outcome.failures, 1) << url;
  EXPECT_FALSE(outcome.handler_ran_during_start) << url;
  if (outcome.successes == 1) {
    EXPECT_EQ(outcome.size, static_cast<int64_t>(outcome.body.size())) << url;
    EXPECT_EQ(outcome.md5, testing::Md5Hex(outcome.body)) << url;
    EXPECT_EQ(outcome.sha256, testing::Sha256Hex(outcome.body)) << url;
    // Every URL in these tests is plain http on loopback, so a success must never report HTTPS.
    EXPECT_FALSE(outcome.https) << url;
  }
  // Nothing is left behind but a file the handler kept.
  EXPECT_EQ(FilesIn(PackagesDir()).size(), keep != nullptr && keep->has_value() ? 1u : 0u) << url;
  return outcome;
}

// A loopback port with nobody listening on it.
int ClosedPort() {
  const UniqueFd socket_fd(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), size);
  getsockname(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override { BindMainThread(); }
  // Sets the download size limit back to 0, so a limit set by one test does not carry into the
  // next.
  void TearDown() override { SetDownloadSizeLimit(0); }
  testing::TempHome home_;
  HttpTestServer server_;
};

// The body is 13 bytes, so length() reports 13. A body this small yields a single progress call of
// 1.0, and only when a delegate is set.
TEST_F(DownloaderTest, BodyWithLengthArrivesWholeWithProgressOnlyForADelegate) {
  server_.Route("/files/pkg.deb", {200, "package bytes"});
  for (bool with_delegate : {true, false}) {
    const Outcome outcome = Download(server_.Url("/files/pkg.deb"), with_delegate);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.body, "package bytes");
    EXPECT_EQ(outcome.sha256, "2e547448dcd0f2fcd9dbc386d33f1553369883451898177559bcf3e3b1083d16");
    EXPECT_EQ(outcome.length, 13);
    EXPECT_EQ(outcome.file_name, "pkg.deb");
    EXPECT_EQ(outcome.progress, with_delegate ? std::vector<double>{1.0} : std::vector<double>{});
  }
}

// Whatever marks the body's end, it arrives whole in its file; only an announced length gives
// progress.
TEST_F(DownloaderTest, EveryFramingOfTheBodyArrivesWhole) {
  // Each case picks how the server ends the body: with Content-Length, with chunked encoding, or
  // by closing the connection.
  struct Case {
    const char* what;
    bool chunked;
    bool until_close;
  };
  const Case cases[] = {
      {"Content-Length", false, false},
      {"chunked", true, false},
      {"until the connection closes", false, true},
  };
  for (const Case& c : cases) {
    // Empty, one-byte and 300000-byte bodies cover the zero-length edge and a body that needs many
    // reads.
    for (const std::string& body : {std::string(), std::string("x"), std::string(300000, 'c')}) {
      HttpResponse response{200, body};
      response.chunked = c.chunked;
      response.until_close = c.until_close;
      server_.Route("/framed.deb", response);
      const Outcome outcome = Download(server_.Url("/framed.deb"), true);
      ASSERT_EQ(outcome.successes, 1) << c.what << " " << body.size();
      EXPECT_TRUE(outcome.body == body) << c.what << " " << body.size();
      const bool announced = !c.chunked && !c.until_close;
      // Only Content-Length announces a length; chunked and until-close bodies report -1.
      EXPECT_EQ(outcome.length, announced ? static_cast<int64_t>(body.size()) : -1) << c.what;
      // With no announced length, or an announced length of zero, no fraction can be computed, so
      // no progress is reported.
      EXPECT_EQ(outcome.progress.empty(), !announced || body.empty()) << c.what;
    }
  }
}

// A download may take up to the size limit: an announced length above it fails before any
// of the body is read, and a body that grows past it is cut off. Neither leaves a file.
TEST_F(DownloaderTest, BodiesAboveTheSizeLimitFailAndLeaveNoFile) {
  constexpr int64_t kLimit = 100000;
  SetDownloadSizeLimit(kLimit);
  struct Case {
    size_t size;
    bool chunked;
    bool until_close;
    bool fits;
  };
  // Bodies exactly at the limit fit under both Content-Length and chunked framing. One byte over
  // fails whether announced or only read until close, and a chunked body three times the limit is
  // cut off partway.
  const Case cases[] = {
      {kLimit, false, false, true},     {kLimit + 1, false, false, false},
      {kLimit, true, false, true},      {3 * kLimit, true, false, false},
      {kLimit + 1, false, true, false}, {50u << 20, false, false, false},
  };
  for (const Case& c : cases) {
    HttpResponse response{200, std::string(c.size, 'b')};
    response.chunked = c.chunked;
    response.until_close = c.until_close;
    server_.Route("/big.deb", response);
    const Outcome outcome = Download(server_.Url("/big.deb"), true);
    EXPECT_EQ(outcome.successes, c.fits ? 1 : 0) << c.size;
    // A failing case must also fail in the right way, with the too-large error code.
    if (c.fits) continue;
    ASSERT_TRUE(outcome.error) << c.size;
    EXPECT_EQ(outcome.error->code, G_IO_ERROR_MESSAGE_TOO_LARGE) << outcome.error->message;
    // An announced length above the limit is refused before a single byte is counted.
    if (!c.chunked && !c.until_close) {
      EXPECT_TRUE(outcome.progress.empty()) << c.size;
    }
  }
}

// Each download writes a file of its own, also when two run at once under the same suggested
// name; the file is removed after the handler unless the handler keeps it.
TEST_F(DownloaderTest, EachDownloadHasAFileOfItsOwn) {
  HttpResponse first{200, "first package"};
  first.headers["Content-Disposition"] = "attachment; filename=\"setup.deb\"";
  HttpResponse second = first;
  second.body = "second package";
  server_.Route("/one", first);
  server_.Route("/two", second);

  std::vector<std::pair<std::string, std::string>> seen;  // path, bytes
  std::vector<DownloadedFile> kept;
  for (const char* path : {"/one", "/two"}) {
    // The shared_ptr from Create() is a temporary dropped at once, and both downloads run
    // concurrently under the same suggested name "setup.deb".
    Downloader::Create()->asynchronousDownload_failure_success(
        server_.Url(path), [](const DownloadError&) { ADD_FAILURE(); },
        [&](DownloadedFile& file, const std::string& name) {
          EXPECT_EQ(name, "setup.deb");
          seen.emplace_back(file.path(), testing::ReadFile(file.path()));
          kept.push_back(std::move(file));
        });
  }
  ASSERT_TRUE(testing::PumpUntilIdle());
  ASSERT_EQ(seen.size(), 2u);
  // The two downloads must land in different paths, even though the server suggested one name for
  // both.
  EXPECT_NE(seen[0].first, seen[1].first);
  // Completion order is not fixed, so the entries are sorted by content before the bodies are
  // compared.
  std::sort(seen.begin(), seen.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_EQ(seen[0].second, "first package");
  EXPECT_EQ(seen[1].second, "second package");
  for (const auto& [path, bytes] : seen) {
    EXPECT_EQ(path.rfind(PackagesDir() + "/", 0), 0u) << path;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    // Saved files must be readable and writable by the owner only.
    EXPECT_EQ(info.st_mode & 07777, 0600u) << path;
    EXPECT_EQ(testing::ReadFile(path), bytes);
  }
  // Destroying the kept files deletes them, so the packages folder must end empty.
  kept.clear();
  EXPECT_TRUE(FilesIn(PackagesDir()).empty());
}

// No route exists for this path, so the server answers with its 404 page. The downloader still
// treats that as a success and hands over the page's bytes, naming the file from the URL.
TEST_F(DownloaderTest, ErrorPageIsASuccessWithItsBytes) {
  const Outcome outcome = Download(server_.Url("/missing.deb"), false);
  EXPECT_EQ(outcome.successes, 1);
  EXPECT_EQ(outcome.body, "<html><body><h1>404 Not Found</h1></body></html>");
  EXPECT_EQ(outcome.file_name, "missing.deb");
}

TEST_F(DownloaderTest, FileNameComesFromContentDispositionElseTheUrl) {
  struct Case {
    std::string disposition;
    std::string url_path;  // as the caller passes it
    std::string route;     // as the server sees it
    std::string expected;
  };
  // Only the last path segment of a Content-Disposition name is kept: "../../x.deb" gives "x.deb".
  // A bare ".." is passed through as is. Without a name, the URL's last segment is used,
  // percent-decoded either way, and a trailing slash is skipped: "/files/dir/" gives "dir". The
  // root path gives an empty name.
  const Case cases[] = {
      {"attachment; filename=\"setup.deb\"", "/get?id=1", "/get", "setup.deb"},
      {"attachment; filename=\"dir/sub/setup.deb\"", "/get", "/get", "setup.deb"},
      {"attachment; filename=\"../../x.deb\"", "/get", "/get", "x.deb"},
      {"attachment; filename=\"..\"", "/get", "/get", ".."},
      {"attachment", "/files/plain.deb", "/files/plain.deb", "plain.deb"},
      {"", "/files/a%20b%E4%B8%AD.deb", "/files/a b中.deb", "a b中.deb"},
      {"", "/files/a b中.deb", "/files/a b中.deb", "a b中.deb"},
      {"", "/files/dir/", "/files/dir/", "dir"},
      {"", "/", "/", ""},
  };
  for (const Case& c : cases) {
    HttpResponse response{200, "served " + c.route};
    if (!c.disposition.empty()) response.headers["Content-Disposition"] = c.disposition;
    server_.Route(c.route, response);
    const Outcome outcome = Download(server_.Url(c.url_path), false);
    EXPECT_EQ(outcome.body, "served " + c.route) << c.url_path;
    EXPECT_EQ(outcome.file_name, c.expected) << c.disposition << " " << c.url_path;
  }
}

TEST_F(DownloaderTest, UnusableUrlsAndRefusedConnectionsFailLater) {
  // An empty string, text that is not a URL, an unsupported scheme, a URL without a host, and a
  // port with no listener must each end in the failure handler, without progress.
  const std::string urls[] = {
      "",
      "not a url",
      "ftp://127.0.0.1/pkg.deb",
      "http://",
      "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/pkg.deb",
  };
  for (const std::string& url : urls) {
    // Download also checks that each failure arrives from the main context, not inside the start
    // call.
    const Outcome outcome = Download(url, true);
    EXPECT_EQ(outcome.failures, 1) << url;
    EXPECT_TRUE(outcome.progress.empty());
  }
}

TEST_F(DownloaderTest, ServerSilentForTenSecondsTimesOut) {
  HttpResponse stalled{200, "late"};
  // The server stays silent for 12 seconds, past the ten-second timeout the test name gives. The
  // 60-second pump limit in Download still leaves room for the failure.
  stalled.stall_ms = 12000;
  server_.Route("/stalled.deb", stalled);
  const Outcome outcome = Download(server_.Url("/stalled.deb"), true);
  ASSERT_EQ(outcome.failures, 1);
  EXPECT_TRUE(outcome.error->TimedOut()) << outcome.error->message;
}

TEST_F(DownloaderTest, LargeBodyArrivesIntactWithRisingProgress) {
  // A 50 MiB body whose bytes vary with position, so any lost, repeated or reordered chunk would
  // change the digests.
  std::string body(50u << 20, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7919) >> 5);
  server_.Route("/large.deb", {200, body});
  const Outcome outcome = Download(server_.Url("/large.deb"), true);
  ASSERT_EQ(outcome.successes, 1);
  EXPECT_EQ(outcome.body.size(), body.size());
  EXPECT_EQ(outcome.md5, testing::Md5Hex(body));
  EXPECT_EQ(outcome.sha256, testing::Sha256Hex(body));
  ASSERT_GT(outcome.progress.size(), 1u);
  // Every progress report must be strictly larger than the one before, ending at exactly 1.0.
  for (size_t i = 1; i < outcome.progress.size(); ++i) {
    EXPECT_GT(outcome.progress[i], outcome.progress[i - 1]);
  }
  EXPECT_EQ(outcome.progress.back(), 1.0);
}

TEST(EscapeUrlText, EscapesOnlyWhatAUrlCannotHold) {
  // Reserved URL characters and valid %XX escapes stay as they are. A stray '%' becomes %25, as in
  // "100%" and "%zz". Non-ASCII text is escaped byte by byte in UTF-8, and quotes, angle brackets,
  // backslash, caret, backtick, braces, pipe, tab and DEL are escaped.
  const std::pair<std::string, std::string> cases[] = {
      {"http://h:8/p/a.deb?x=1&y=2#f", "http://h:8/p/a.deb?x=1&y=2#f"},
      {"http://h/a b", "http://h/a%20b"},
      {"http://h/already%20escaped", "http://h/already%20escaped"},
      {"http://h/100%", "http://h/100%25"},
      {"http://h/%zz", "http://h/%25zz"},
      {"http://h/中", "http://h/%E4%B8%AD"},
      {"http://h/\"<>\\^`{|}", "http://h/%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"http://h/\t\x7f", "http://h/%09%7F"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(EscapeUrlText(text), escaped) << text;
}

}  // namespace
}  // namespace tarnivel
