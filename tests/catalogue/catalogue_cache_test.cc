// The catalogue fetched once: the real tarnivel-bridge started twice against a loopback server
// that honours validators and counts the body bytes it sends.
#include "catalogue/catalogue_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/settings_store.h"
#include "tests/catalogue/catalogue_fixtures.h"
#include "tests/support/bridge_session.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

using testing::HttpResponse;
using Scripts = std::vector<std::string>;

// Two catalogue documents that differ only in the item name, so the page listing shows which copy
// the bridge used.
const char kFirst[] = "<c><item type=\"ctl\" name=\"First\"/></c>";
const char kSecond[] = "<c><item type=\"ctl\" name=\"Second\"/></c>";
// The scripts one start sends the page for a catalogue listing a single item; setBottomNet('1')
// comes with a non-empty list.
const Scripts kFirstListed{R"(AddCheckitem("[{\"id\":\"ctl\",\"name\":\"First\"}]"))",
                           "setBottomNet('1')"};
const Scripts kSecondListed{R"(AddCheckitem("[{\"id\":\"ctl\",\"name\":\"Second\"}]"))",
                            "setBottomNet('1')"};
// What the page receives when no catalogue could be loaded: a literal "(null)" list and
// setBottomNet('0').
const Scripts kNothingListed{"AddCheckitem(\"(null)\")", "setBottomNet('0')"};

class CatalogueFetchedOnce : public ::testing::Test {
 protected:
  // Writes the page and the decryption key, then points the configurl setting at this test's
  // server, so every Start fetches from the loopback route.
  void SetUp() override {
    testing::MakeResourcesFolder(resources_.path());
    ASSERT_TRUE(ModifyType("configurl", server_.Url("/catalogue.txt")));
  }

  // Replaces the route's answer with the document sealed as a deployment serves it; the validators
  // become response headers, and an empty map serves none.
  void Serve(const char* document, std::map<std::string, std::string> validators) {
    server_.Route("/catalogue.txt", HttpResponse{200, testing::SealForTests(document), validators});
  }

  // One start of the assistant: the load sequence and its page-loaded steps.
  Scripts Start() { return testing::RunBridge({}, {"--resources", resources_.path()}).Callbacks(); }

  // A running total for the route, so tests compare differences taken before and after a start
  // rather than absolute values.
  size_t BodyBytes() const { return server_.BodyBytesSent("/catalogue.txt"); }

  testing::TempHome home_;
  testing::TempDir resources_;
  testing::HttpTestServer server_;
};

// Each start goes through the real bridge against the loopback route, and the test compares the
// page scripts with the body bytes the server reports.
TEST_F(CatalogueFetchedOnce, TheSecondStartTransfersHeadersOnlyAndShowsTheSameCatalogue) {
  // One pass with an ETag and one with Last-Modified; each pass clears the cache folder, so its
  // first start is a full download.
  for (const auto& validators : std::vector<std::map<std::string, std::string>>{
           {{"ETag", "\"v1\""}}, {{"Last-Modified", "Wed, 16 Dec 2026 08:00:00 GMT"}}}) {
    SCOPED_TRACE(validators.begin()->first);
    std::filesystem::remove_all(CatalogueCacheDir());
    Serve(kFirst, validators);
    const size_t before = BodyBytes();
    EXPECT_EQ(Start(), kFirstListed);
    // Only this pass's traffic counts, because the total is measured from before.
    const size_t first_start = BodyBytes() - before;
    EXPECT_GT(first_start, 0u);
    EXPECT_EQ(Start(), kFirstListed);
    // A not-modified answer sends no body, so the total stays the same while the page still lists
    // the first catalogue from the kept copy.
    EXPECT_EQ(BodyBytes() - before, first_start) << "the second start sent a body again";
  }
}

TEST_F(CatalogueFetchedOnce, ANewVersionIsFetchedWholeAndKeptInstead) {
  Serve(kFirst, {{"ETag", "\"v1\""}});
  EXPECT_EQ(Start(), kFirstListed);
  Serve(kSecond, {{"ETag", "\"v2\""}});
  EXPECT_EQ(Start(), kSecondListed);
  // A third start sending no body shows the kept copy was replaced by the second version.
  const size_t kept = BodyBytes();
  EXPECT_EQ(Start(), kSecondListed);
  EXPECT_EQ(BodyBytes(), kept);
}

// The page sees the states it saw before: no server, no catalogue; a server without validators
// or a kept copy that was damaged gives what the server sends.
TEST_F(CatalogueFetchedOnce, AKeptCopyStandsInOnlyForANotModifiedAnswer) {
  Serve(kFirst, {{"ETag", "\"v1\""}});
  EXPECT_EQ(Start(), kFirstListed);

  // An address expected to be unreachable: the copy kept from the first start must not be shown
  // without a not-modified answer.
  ASSERT_TRUE(ModifyType("configurl", "http://127.0.0.1:9/catalogue.txt"));
  EXPECT_EQ(Start(), kNothingListed) << "an unreachable server";
  ASSERT_TRUE(ModifyType("configurl", server_.Url("/catalogue.txt")));

  // Overwrites every kept body so it can no longer be opened; the bridge must then download the
  // whole catalogue again, which shows as more body bytes.
  for (const auto& entry : std::filesystem::directory_iterator(CatalogueCacheDir())) {
    if (entry.path().extension() == ".body") testing::WriteFile(entry.path(), "damaged");
  }
  const size_t before = BodyBytes();
  EXPECT_EQ(Start(), kFirstListed) << "a damaged kept copy";
  EXPECT_GT(BodyBytes(), before);

  // Without validators the start must leave the cache folder empty, because nothing could later
  // revalidate a kept copy.
  Serve(kSecond, {});
  EXPECT_EQ(Start(), kSecondListed) << "a server without validators";
  EXPECT_TRUE(std::filesystem::is_empty(CatalogueCacheDir()));
}

}  // namespace
}  // namespace tarnivel
