// Catalogue sessions of the real tarnivel-bridge: the catalogue comes from a file URL or a
// loopback server set as "configurl", sealed for the key deployed in a test resources folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/settings_store.h"
#include "tests/catalogue/catalogue_fixtures.h"
#include "tests/support/bridge_session.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

using testing::MethodRequest;
using testing::PromptRequest;
using testing::RunBridge;
using Scripts = std::vector<std::string>;

// The catalogue under test has a data entry named help, an item whose entity-encoded name contains
// quotes and a closing script tag, and a key item with cls and keyid attributes.
const char kCatalogue[] =
    "<catalogue>"
    "<data name=\"help\">https://bank.invalid/help</data>"
    "<item type=\"ctl\" flag=\"1\" name=\"Say &quot;hi&quot; &lt;/script&gt;\"/>"
    "<item cls=\"key\" name=\"Key\" type=\"FT\" keyid=\"0x096E0603\"/>"
    "</catalogue>";
// The AddCheckitem call produced from kCatalogue is a JSON array of id/name pairs in catalogue
// order, with each id taken from the item's type. The array sits inside a double-quoted script
// string, so the name's quotes are escaped twice while </script> passes unchanged.
const char kCatalogueList[] =
    R"(AddCheckitem("[{\"id\":\"ctl\",\"name\":\"Say \\\"hi\\\" </script>\"},)"
    R"({\"id\":\"FT\",\"name\":\"Key\"}]"))";

// Each test gets its own temporary home, resources folder and folder of served files.
class CatalogueSession : public ::testing::Test {
 protected:
  // The bridge is started with --resources pointing at this folder.
  void SetUp() override { testing::MakeResourcesFolder(resources_.path()); }

  // Serves `body` as a file and points "configurl" at it.
  void ServeFile(const std::string& body) {
    testing::WriteFile(files_.path() + "/catalogue.txt", body);
    UseUrl("file://" + files_.path() + "/catalogue.txt");
  }
  void UseUrl(const std::string& url) { ASSERT_TRUE(ModifyType("configurl", url)); }

  // With load set to false, --no-load starts the bridge without the startup load. No setBottomNet
  // call is then heard, and the first catalogue fetch comes from a request.
  testing::BridgeResult Run(const std::vector<std::string>& requests, bool load = true) {
    std::vector<std::string> arguments{"--resources", resources_.path()};
    if (!load) arguments.push_back("--no-load");
    return RunBridge(requests, arguments);
  }

  testing::TempHome home_;
  testing::TempDir resources_;
  testing::TempDir files_;
};

// The startup load sends the list and setBottomNet('1'), the loadxml message then only probes, and
// the prompt answers "1". Each item's attributes arrive as setIteminfo calls sorted by name, and
// the keyed item also arrives as setkeyinfo calls. open_url with "help" opens the data entry's
// URL.
TEST_F(CatalogueSession, StartupLoadListsTheCatalogueAndLaterLoadsOnlyProbe) {
  ServeFile(testing::SealForTests(kCatalogue));
  const auto result =
      Run({MethodRequest("loadxml"), PromptRequest("loadxml"), MethodRequest("open_url", "help")});
  EXPECT_EQ(
      result.Callbacks(),
      (Scripts{kCatalogueList, "setBottomNet('1')", "check_net(\"1\")", "setIteminfo(0,'flag','1')",
               "setIteminfo(0,'name','Say \\\"hi\\\" </script>')", "setIteminfo(0,'type','ctl')",
               "setIteminfo(1,'cls','key')", "setIteminfo(1,'keyid','0x096E0603')",
               "setIteminfo(1,'name','Key')", "setIteminfo(1,'type','FT')",
               "setkeyinfo(0,'name','Key')", "setkeyinfo(0,'type','FT')",
               "setkeyinfo(0,'keyid','0x096E0603')"}));
  ASSERT_EQ(result.Answers().size(), 1u);
  EXPECT_EQ(result.Answers()[0], "1");
  ASSERT_EQ(result.EventsWith("open").size(), 1u);
  EXPECT_EQ(result.EventsWith("open")[0]["open"], "https://bank.invalid/help");
  // The diagnostics record the local file URL that was loaded.
  EXPECT_NE(result.diagnostics.find("********Local url:file://"), std::string::npos);
}

// Without the startup load, the first loadxml fetches and lists the catalogue and the second only
// probes. check_sys for "ctl" is answered with set_sys and "0".
TEST_F(CatalogueSession, LoadxmlLoadsFromTheServerWhenNothingIsLoaded) {
  testing::HttpTestServer server;
  server.Route("/catalogue.txt", {200, testing::SealForTests(kCatalogue), {}});
  UseUrl(server.Url("/catalogue.txt"));
  const auto result =
      Run({MethodRequest("loadxml"), MethodRequest("loadxml"), MethodRequest("check_sys", "ctl")},
          /*load=*/false);
  EXPECT_EQ(result.Callbacks(), (Scripts{kCatalogueList, "check_net(\"1\")", "check_net(\"1\")",
                                         "set_sys(\"ctl\",\"0\")"}));
  EXPECT_EQ(server.RequestCount("/catalogue.txt"), 2) << "one load, then one probe";
}

TEST_F(CatalogueSession, UnreachableCatalogueLeavesTheListUnbuilt) {
  testing::WriteFile(files_.path() + "/empty.txt", "");
  ASSERT_EQ(mkfifo((files_.path() + "/fifo.txt").c_str(), 0600), 0);
  // A device, a pipe or a folder named as the catalogue is not read (/dev/zero would never end,
  // and a pipe without a writer would keep the load waiting).
  for (const std::string& url :
       {"file://" + files_.path() + "/missing.txt", "file://" + files_.path() + "/empty.txt",
        "file://" + files_.path(), "file://" + files_.path() + "/fifo.txt",
        std::string("file:///dev/zero"), std::string("http://127.0.0.1:1/catalogue.txt")}) {
    UseUrl(url);
    const auto result = Run({MethodRequest("loadxml"), PromptRequest("loadxml")});
    // A catalogue that cannot be fetched is listed as the text (null), with network flag 0 and
    // check_net("0"), and the prompt answers "0".
    EXPECT_EQ(result.Callbacks(),
              (Scripts{"AddCheckitem(\"(null)\")", "setBottomNet('0')", "check_net(\"0\")"}))
        << url;
    ASSERT_EQ(result.Answers().size(), 1u);
    EXPECT_EQ(result.Answers()[0], "0");
  }
}

// Each of these bodies is fetched but does not open as a catalogue.
TEST_F(CatalogueSession, BodiesThatDoNotOpenGiveAnEmptyList) {
  const std::string sealed = testing::SealForTests(kCatalogue);
  // Builds nested entities in which a is ten characters and each of b to k repeats the previous
  // one ten times. &k; would therefore expand to 10^11 characters, yet the run must still end with
  // the empty list and status 0.
  std::string laughs = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
  for (char c = 'b'; c <= 'k'; ++c) {
    const std::string p(1, static_cast<char>(c - 1));
    laughs += std::string("<!ENTITY ") + c + " \"&" + p + ";&" + p + ";&" + p + ";&" + p + ";&" +
              p + ";&" + p + ";&" + p + ";&" + p + ";&" + p + ";&" + p + ";\">";
  }
  laughs += "]><r><item type=\"t\" name=\"&k;\"/></r>";
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"plain XML", kCatalogue},
      {"truncated", sealed.substr(0, sealed.size() / 2 / 4 * 4)},
      {"garbled", std::string(sealed.size(), 'A')},
      {"trailing line feed", sealed + "\n"},
      {"billion laughs", testing::SealForTests(laughs)},
      {"binary", std::string("\x00\x01\x02\xFF", 4)},
  };
  for (const Case& c : cases) {
    ServeFile(c.body);
    const auto result = Run({MethodRequest("loadxml"), PromptRequest("loadxml")});
    // These bodies give "null" rather than "(null)", and check_net("1"), because the fetch itself
    // succeeded.
    EXPECT_EQ(result.Callbacks(),
              (Scripts{"AddCheckitem(\"null\")", "setBottomNet('0')", "check_net(\"1\")"}))
        << c.what;
    // A body that does not open must not end the bridge with an error status.
    EXPECT_EQ(result.exit_status, 0) << c.what;
  }
}

// How often `text` occurs in `log`.
int Occurrences(const std::string& log, const std::string& text) {
  int count = 0;
  // Overlapping matches are counted too, because each new search starts one byte past the previous
  // match.
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// This is everything a loaded kCatalogue produces for a loadxml message followed by a loadxml
// prompt.
const Scripts kFullSession{kCatalogueList,
                           "setBottomNet('1')",
                           "check_net(\"1\")",
                           "setIteminfo(0,'flag','1')",
                           "setIteminfo(0,'name','Say \\\"hi\\\" </script>')",
                           "setIteminfo(0,'type','ctl')",
                           "setIteminfo(1,'cls','key')",
                           "setIteminfo(1,'keyid','0x096E0603')",
                           "setIteminfo(1,'name','Key')",
                           "setIteminfo(1,'type','FT')",
                           "setkeyinfo(0,'name','Key')",
                           "setkeyinfo(0,'type','FT')",
                           "setkeyinfo(0,'keyid','0x096E0603')"};
// What the page hears of a catalogue that was fetched but does not open.
const Scripts kUnopened{"AddCheckitem(\"null\")", "setBottomNet('0')", "check_net(\"1\")"};

TEST_F(CatalogueSession, WithoutASigningKeyCataloguesLoadAsBeforeAndTheLogSaysSoOnce) {
  // Two loads of a catalogue that does not open, then one that does: three loads, one note.
  ServeFile("garbled");
  // Without a deployed signing key, the note that signatures are not checked appears once per
  // bridge run, however many loads the run makes.
  const auto unopened = Run({MethodRequest("loadxml"), MethodRequest("loadxml")});
  EXPECT_EQ(Occurrences(unopened.diagnostics, "catalogue signatures are not checked"), 1)
      << unopened.diagnostics;
  ServeFile(testing::SealForTests(kCatalogue));
  // A valid sealed catalogue still loads fully without a signature, and nothing is refused.
  const auto loaded = Run({MethodRequest("loadxml"), PromptRequest("loadxml")});
  EXPECT_EQ(loaded.Callbacks(), kFullSession);
  EXPECT_EQ(Occurrences(loaded.diagnostics, "catalogue signatures are not checked"), 1);
  EXPECT_EQ(Occurrences(loaded.diagnostics, "catalogue refused"), 0);
}

TEST_F(CatalogueSession, ASignedCatalogueLoadsFromTheServerAndFromAFile) {
  // The test's public signing key is placed in the resources folder, so every load from then on
  // needs a matching .sig.
  testing::DeploySigningKey(resources_.path());
  const std::string envelope = testing::SealForTests(kCatalogue);
  testing::HttpTestServer server;
  server.Route("/catalogue.txt", {200, envelope, {}});
  server.Route("/catalogue.txt.sig", {200, testing::SignForTests(envelope), {}});
  testing::WriteFile(files_.path() + "/catalogue.txt", envelope);
  // Blanks around the Base64 text are allowed.
  testing::WriteFile(files_.path() + "/catalogue.txt.sig",
                     "\r\n  " + testing::SignForTests(envelope) + "\r\n");
  // Both sources must load the full session, one over HTTP and one from a file whose signature is
  // surrounded by CR, LF and spaces.
  for (const std::string& url :
       {server.Url("/catalogue.txt"), "file://" + files_.path() + "/catalogue.txt"}) {
    UseUrl(url);
    const auto result = Run({MethodRequest("loadxml"), PromptRequest("loadxml")});
    EXPECT_EQ(result.Callbacks(), kFullSession) << url << result.diagnostics;
    EXPECT_EQ(Occurrences(result.diagnostics, "catalogue refused"), 0) << url;
    EXPECT_EQ(Occurrences(result.diagnostics, "catalogue signatures are not checked"), 0) << url;
  }
  // The HTTP run asks for the signature only once, even though the loadxml probe also reaches the
  // server.
  EXPECT_EQ(server.RequestCount("/catalogue.txt.sig"), 1);
}

TEST_F(CatalogueSession, ACatalogueWithoutItsBanksSignatureIsAnEnvelopeThatDoesNotOpen) {
  testing::DeploySigningKey(resources_.path());
  const std::string envelope = testing::SealForTests(kCatalogue);
  std::string flipped = envelope;
  // Flips the lowest bit of the middle byte, so the envelope differs from the signed text by a
  // single bit.
  flipped[flipped.size() / 2] ^= 0x01;
  struct Case {
    const char* what;
    std::string envelope;
    std::optional<std::string> signature;  // nothing: no .sig served
  };
  // Each case is refused in the same way, whether the signature is absent, empty, not Base64, of
  // the wrong length, made with another key, or made for different bytes.
  const Case cases[] = {
      {"no signature", envelope, std::nullopt},
      {"an empty signature", envelope, ""},
      {"a garbled signature", envelope, "this is not a signature\n"},
      {"a signature of 63 bytes", envelope, testing::Base64(std::string(63, 'x'))},
      {"another bank's signature", envelope,
       testing::SignForTests(envelope, testing::TestSigningKey(1))},
      {"a bit flipped in the envelope", flipped, testing::SignForTests(envelope)},
      {"a line feed added to the envelope", envelope + "\n", testing::SignForTests(envelope)},
  };
  for (const Case& c : cases) {
    // A new server is made for each case, so no routes or request counts carry over between cases.
    testing::HttpTestServer server;
    server.Route("/catalogue.txt", {200, c.envelope, {}});
    if (c.signature) server.Route("/catalogue.txt.sig", {200, *c.signature, {}});
    UseUrl(server.Url("/catalogue.txt"));
    const auto result = Run({MethodRequest("loadxml"), PromptRequest("loadxml")});
    EXPECT_EQ(result.Callbacks(), kUnopened) << c.what;
    ASSERT_EQ(result.Answers().size(), 1u) << c.what;
    EXPECT_EQ(result.Answers()[0], "0") << c.what;
    // One load at start and one for loadxml: each says once why.
    EXPECT_EQ(Occurrences(result.diagnostics, "catalogue refused"), 2) << c.what << "\n"
                                                                       << result.diagnostics;
  }
}

TEST_F(CatalogueSession, ASigningKeyThatCannotBeReadRefusesEveryCatalogue) {
  const std::string envelope = testing::SealForTests(kCatalogue);
  testing::WriteFile(files_.path() + "/catalogue.txt.sig", testing::SignForTests(envelope));
  ServeFile(envelope);
  const std::string key = resources_.path() + "/catalogue-signing.pem";
  // The key file holds in turn plain text, a public key of another test key, and a private signing
  // key in place of the public one.
  for (const std::string& text :
       {std::string("not a key"), testing::PublicKeyPem(testing::TestKey()),
        testing::SigningPrivateKeyPem(testing::TestSigningKey())}) {
    testing::WriteFile(key, text);
    const auto result = Run({MethodRequest("loadxml")}, /*load=*/false);
    // Without the startup load, the refused catalogue produces no list call at all, only the probe
    // result.
    EXPECT_EQ(result.Callbacks(), (Scripts{"check_net(\"1\")"})) << text;
    // The refusal names the signing key once per run. Because a key file exists, no note about
    // unchecked signatures appears.
    EXPECT_EQ(Occurrences(result.diagnostics, "catalogue refused: the signing key"), 1)
        << result.diagnostics;
    EXPECT_EQ(Occurrences(result.diagnostics, "not checked"), 0);
  }
}

TEST_F(CatalogueSession, OversizedCatalogueIsNotRead) {
  // A 100 MiB file (sparse: the size is what matters), and a server that streams 40 MiB without
  // announcing a length: neither is read past the limit.
  const std::string path = files_.path() + "/huge.txt";
  testing::WriteFile(path, "");
  // 100 << 20 is 104,857,600 bytes, set with truncate so the file takes no disk space.
  ASSERT_EQ(truncate(path.c_str(), 100 << 20), 0);
  testing::HttpTestServer server;
  testing::HttpResponse endless;
  // 40 << 20 is 41,943,040 bytes, sent chunked so that no length is announced in advance.
  endless.body = std::string(40 << 20, 'A');
  endless.chunked = true;
  server.Route("/huge.txt", endless);
  for (const std::string& url : {"file://" + path, server.Url("/huge.txt")}) {
    UseUrl(url);
    const auto result = Run({MethodRequest("loadxml")});
    // An oversized body is treated like one that could not be fetched: the list is (null) and
    // check_net reports "0".
    EXPECT_EQ(result.Callbacks(),
              (Scripts{"AddCheckitem(\"(null)\")", "setBottomNet('0')", "check_net(\"0\")"}))
        << url;
  }
}

}  // namespace
}  // namespace tarnivel
