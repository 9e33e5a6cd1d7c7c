#include "repair/downloader.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "base/main_thread.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/http_test_server.h"

namespace tarnivel {
namespace {

using testing::HttpResponse;
using testing::HttpTestServer;

class ProgressRecorder final : public ProGress {
 public:
  void postPro_with(double fraction, const RepairOrder& param) override {
    fractions.push_back(fraction);
    params.push_back(param);
  }
  std::vector<double> fractions;
  std::vector<RepairOrder> params;
};

struct Outcome {
  int successes = 0;
  int failures = 0;
  bool handler_ran_during_start = false;
  std::string body;
  std::string file_name;
  int64_t length = 0;
  std::optional<DownloadError> error;
  std::vector<double> progress;
};

Outcome Download(const std::string& url, bool with_delegate) {
  Outcome outcome;
  ProgressRecorder recorder;
  {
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
        [&outcome, raw](ByteBuffer& datas, const std::string& file_name) {
          ++outcome.successes;
          outcome.body.assign(datas.view());
          outcome.file_name = file_name;
          outcome.length = raw->length();
        });
    outcome.handler_ran_during_start = outcome.successes + outcome.failures > 0;
  }
  // The caller's reference is gone: the running download keeps itself alive.
  EXPECT_TRUE(testing::PumpUntilIdle(std::chrono::seconds(60)));
  outcome.progress = recorder.fractions;
  for (const RepairOrder& param : recorder.params) {
    EXPECT_EQ(param, (RepairOrder{.param = "p", .type = "t"}));
  }
  EXPECT_EQ(outcome.successes + outcome.failures, 1) << url;
  EXPECT_FALSE(outcome.handler_ran_during_start) << url;
  return outcome;
}

// A loopback port with nobody listening on it.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override { BindMainThread(); }
  HttpTestServer server_;
};

TEST_F(DownloaderTest, BodyWithLengthArrivesWholeWithProgressOnlyForADelegate) {
  server_.Route("/files/pkg.deb", {200, "package bytes"});
  for (bool with_delegate : {true, false}) {
    const Outcome outcome = Download(server_.Url("/files/pkg.deb"), with_delegate);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.body, "package bytes");
    EXPECT_EQ(outcome.length, 13);
    EXPECT_EQ(outcome.file_name, "pkg.deb");
    EXPECT_EQ(outcome.progress, with_delegate ? std::vector<double>{1.0} : std::vector<double>{});
  }
}

TEST_F(DownloaderTest, BodyWithoutLengthCompletesWithoutProgress) {
  HttpResponse chunked{200, std::string(300000, 'c')};
  chunked.chunked = true;
  server_.Route("/chunked.deb", chunked);
  const Outcome outcome = Download(server_.Url("/chunked.deb"), true);
  EXPECT_EQ(outcome.successes, 1);
  EXPECT_EQ(outcome.length, -1);
  EXPECT_TRUE(outcome.body == std::string(300000, 'c'));
  EXPECT_TRUE(outcome.progress.empty());
}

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
  const std::string urls[] = {
      "",
      "not a url",
      "ftp://127.0.0.1/pkg.deb",
      "http://",
      "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/pkg.deb",
  };
  for (const std::string& url : urls) {
    const Outcome outcome = Download(url, true);
    EXPECT_EQ(outcome.failures, 1) << url;
    EXPECT_TRUE(outcome.progress.empty());
  }
}

TEST_F(DownloaderTest, ServerSilentForTenSecondsTimesOut) {
  HttpResponse stalled{200, "late"};
  stalled.stall_ms = 12000;
  server_.Route("/stalled.deb", stalled);
  const Outcome outcome = Download(server_.Url("/stalled.deb"), true);
  ASSERT_EQ(outcome.failures, 1);
  EXPECT_TRUE(outcome.error->TimedOut()) << outcome.error->message;
}

TEST_F(DownloaderTest, LargeBodyArrivesIntactWithRisingProgress) {
  std::string body(50u << 20, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7919) >> 5);
  server_.Route("/large.deb", {200, body});
  const Outcome outcome = Download(server_.Url("/large.deb"), true);
  ASSERT_EQ(outcome.successes, 1);
  EXPECT_EQ(outcome.body.size(), body.size());
  EXPECT_EQ(testing::Md5Hex(outcome.body), testing::Md5Hex(body));
  ASSERT_GT(outcome.progress.size(), 1u);
  for (size_t i = 1; i < outcome.progress.size(); ++i) {
    EXPECT_GT(outcome.progress[i], outcome.progress[i - 1]);
  }
  EXPECT_EQ(outcome.progress.back(), 1.0);
}

TEST(EscapeUrlText, EscapesOnlyWhatAUrlCannotHold) {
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
