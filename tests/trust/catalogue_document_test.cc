/*
 * Checks LoadCatalogueDocument, which parses a catalogue document into a CXMLinfo and returns the
 * JSON list the page shows. The tests cover which children of the root fill the model, documents
 * larger than one 64 KiB parser slice, declared encodings, the imperative flag, how list entries
 * are chosen, and that loads only add. The page's view is checked by running the generated call in
 * a real JavaScript engine. Hostile documents, including entity expansion and external entities
 * served by a local HTTP server, must add nothing.
 */
#include "trust/catalogue_document.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <optional>

#include <string>

#include "page/page_call.h"
#include "tests/support/bridge_session.h"
#include "tests/support/http_test_server.h"
#include "tests/support/page_script.h"
#include "tests/support/temp_home.h"
#include "trust/page_list.h"

namespace tarnivel {
namespace {

// Thin wrapper so that the tests read as a load into `info`; it returns the page list JSON.
std::string Load(const std::string& document, CXMLinfo& info) {
  return LoadCatalogueDocument(document, info);
}

TEST(CatalogueDocument, FillsTheModelFromTheRootsDirectChildren) {
  const std::string document = R"(<?xml version="1.0" encoding="UTF-8"?>
<anyroot>
  <data name="help">https://a.invalid/old</data>
  <data name="help">https://a.invalid/new</data>
  <data name="spaced">
  text kept as written </data>
  <appinfo imperative="true">
    <installer md5="aa" sha256="5a">
https://a.invalid/app.deb
</installer>
    <detect remote="https://a.invalid/r1" md5="m1" version="1.0" type="1" dtype="x"/>
    <detect remote="https://a.invalid/r2" md5="m2" version="2.0" type="0"/>
  </appinfo>
  <item type="ctl" flag="f" name="Control" cls="c" extra="kept">
    <installer md5="p1" local="https://a.invalid/p1.deb" sha256="c0ffee"/>
    <file local="/opt/a" md5="d1" remote="r" version="v" dtype="ignored"/>
    <file md5="d2"/>
    <installer local="https://a.invalid/p2.deb"/>
    <group><file local="/nested" md5="x"/></group>
  </item>
  <group><item type="nested" name="not read"/></group>
</anyroot>)";
  CXMLinfo info;
  Load(document, info);

  // Two data elements share one name, and the later text wins.
  EXPECT_EQ(info.m_data.at("help"), "https://a.invalid/new");
  // Text is kept unstripped: the newline and two spaces after the opening tag, and the trailing
  // space.
  EXPECT_EQ(info.m_data.at("spaced"), "\n  text kept as written ");
  // appinfo says true, but the last detect has type "0".
  EXPECT_FALSE(info.m_imperative) << "the last detect's type decides";
  ASSERT_EQ(info.m_appEntries.size(), 2u);
  EXPECT_EQ(info.m_appEntries[0].local, "Tarnivel");
  EXPECT_EQ(info.m_appEntries[1].md5, "m2");
  EXPECT_EQ(info.m_appEntries[1].remote, "https://a.invalid/r2");
  EXPECT_EQ(info.m_appEntries[1].version, "2.0");
  // Three downloads: the appinfo installer first, then one per detect, so index 2 is the second
  // detect.
  ASSERT_EQ(info.m_appDownloads.size(), 3u);
  // The installer's element text is the URL, newlines included.
  EXPECT_EQ(info.m_appDownloads[0].url, "\nhttps://a.invalid/app.deb\n");
  EXPECT_EQ(info.m_appDownloads[0].md5, "aa");
  EXPECT_EQ(info.m_appDownloads[0].sha256, "5a");
  EXPECT_EQ(info.m_appDownloads[2].sha256, "") << "a detect carries no package digest";
  EXPECT_EQ(info.m_appDownloads[2].url, "https://a.invalid/r2");

  // Only the root's direct item counts; the item inside <group> is not read.
  ASSERT_EQ(info.m_items.size(), 1u);
  const st_item_t& item = info.m_items[0];
  // All five attributes are kept, including unknown ones such as extra.
  EXPECT_EQ(item.attrs.size(), 5u);
  EXPECT_EQ(item.attrs.at("extra"), "kept");
  ASSERT_EQ(item.installers.size(), 2u);
  EXPECT_EQ(item.installers[0].url, "https://a.invalid/p1.deb");
  EXPECT_EQ(item.installers[0].sha256, "c0ffee");
  EXPECT_EQ(item.installers[1].md5, "");
  EXPECT_EQ(item.installers[1].sha256, "");
  ASSERT_EQ(item.files.size(), 2u);
  EXPECT_EQ(item.files[0].local, "/opt/a");
  EXPECT_EQ(item.files[0].remote, "r");
  EXPECT_EQ(item.files[0].version, "v");
  EXPECT_EQ(item.files[1].local, "") << "a file without local";
}

// The parser is fed the document in slices of 64 KiB: entities, CDATA and multi-byte characters
// read the same on either side of a slice boundary.
TEST(CatalogueDocument, DocumentsLongerThanAFeedSliceReadWhole) {
  // The internal DTD entity co expands to "Bank & Co", so its value holds an escaped ampersand
  // that must survive expansion.
  std::string document =
      "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY co \"Bank &amp; Co\">]>"
      "<c><data name=\"d\">a<![CDATA[<b>]]>&co;</data>";
  // 3000 items, each with an entity reference and a multi-byte UTF-8 character in an attribute,
  // spread these constructs across many slice boundaries.
  for (int i = 0; i < 3000; ++i) {
    document += "<item type=\"t\" flag=\"" + std::to_string(i) +
                "\" name=\"&co; \xE4\xB8\xAD\"><file local=\"/opt/" + std::to_string(i) +
                "\" md5=\"x\"/><installer local=\"u\"/></item>";
  }
  // The CDATA holds "</c>", which must not close the root, followed by a multi-byte character and
  // the entity.
  document += "<data name=\"last\"><![CDATA[</c>]]>\xE4\xB8\xAD&co;</data></c>";
  // More than three slices, so at least three boundaries fall inside the document.
  ASSERT_GT(document.size(), 3u * 64 * 1024);
  CXMLinfo info;
  const std::string list = LoadCatalogueDocument(document, info);
  ASSERT_EQ(info.m_items.size(), 3000u);
  EXPECT_EQ(info.m_data.at("d"), "a<b>Bank & Co");
  EXPECT_EQ(info.m_data.at("last"),
            "</c>\xE4\xB8\xAD"
            "Bank & Co");
  for (size_t i = 0; i < info.m_items.size(); ++i) {
    ASSERT_EQ(info.m_items[i].attrs.at("name"), "Bank & Co \xE4\xB8\xAD") << i;
    ASSERT_EQ(info.m_items[i].files.at(0).local, "/opt/" + std::to_string(i)) << i;
    ASSERT_EQ(info.m_items[i].installers.size(), 1u) << i;
  }
  // Every item has type "t" and the same name, so the list is 3000 copies of one entry.
  const std::string entry = R"({"id":"t","name":"Bank & Co )"
                            "\xE4\xB8\xAD"
                            R"("})";
  std::string expected_list = "[" + entry;
  for (int i = 1; i < 3000; ++i) expected_list += "," + entry;
  // EXPECT_TRUE keeps a failure from printing both long strings.
  EXPECT_TRUE(list == expected_list + "]");
}

// Attribute bytes in the declared encoding come out as UTF-8.
TEST(CatalogueDocument, ADeclaredEncodingIsReadAsUtf8) {
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"GB2312\"?><c><item type=\"t\" "
      "name=\"\xB0\xB2\xC8\xAB\"/></c>";
  CXMLinfo info;
  Load(document, info);
  ASSERT_EQ(info.m_items.size(), 1u);
  EXPECT_EQ(info.m_items[0].attrs.at("name"), "\xE5\xAE\x89\xE5\x85\xA8");  // 安全
}

TEST(CatalogueDocument, ImperativeFollowsAppinfoAndDetect) {
  struct Case {
    const char* appinfo;
    bool imperative;
  };
  // Only "1" and "true" set the flag; a detect's type overrides appinfo's own attribute, and the
  // last detect decides even when it has no type.
  const Case cases[] = {
      {R"(<appinfo imperative="1"/>)", true},
      {R"(<appinfo imperative="true"/>)", true},
      {R"(<appinfo imperative="TRUE"/>)", false},
      {R"(<appinfo/>)", false},
      {R"(<appinfo imperative="0"><detect type="true"/></appinfo>)", true},
      {R"(<appinfo imperative="1"><detect type="1"/><detect/></appinfo>)", false},
  };
  for (const Case& c : cases) {
    CXMLinfo info;
    // Starts from the opposite value, so a load that leaves the flag untouched fails the case.
    info.m_imperative = !c.imperative;
    Load(std::string("<r>") + c.appinfo + "</r>", info);
    EXPECT_EQ(info.m_imperative, c.imperative) << c.appinfo;
  }
}

TEST(CatalogueDocument, PageListTakesTypeThenFlagAndNeedsAName) {
  CXMLinfo info;
  const std::string list = Load(R"(<r>
    <item type="A" name="B"/>
    <item flag="C" name="D"/>
    <item type="" flag="F" name="empty type"/>
    <item type="nameless"/>
    <item name="no id"/>
  </r>)",
                                info);
  // All five items enter the model; only the list filters.
  EXPECT_EQ(info.m_items.size(), 5u);
  // The id is type when type is present, even if empty, and flag otherwise; items without a name,
  // or with neither type nor flag, are left out of the list.
  EXPECT_EQ(list, R"([{"id":"A","name":"B"},{"id":"C","name":"D"},)"
                  R"({"id":"","name":"empty type"}])");
}

TEST(CatalogueDocument, LoadsOnlyAddToTheModel) {
  const std::string document =
      R"(<r><data name="k">v</data><appinfo><installer>u</installer><detect remote="x"/></appinfo></r>)";
  CXMLinfo info;
  // No items means the list is "null", not an empty array.
  EXPECT_EQ(Load(document, info), "null");
  EXPECT_EQ(Load(document, info), "null");
  // The same document loaded twice doubles the entries and the downloads: 1 + 1 and 2 + 2.
  EXPECT_EQ(info.m_appEntries.size(), 2u);
  EXPECT_EQ(info.m_appDownloads.size(), 4u);

  Load(R"(<r><item type="t" name="n"/></r>)", info);
  Load(R"(<r><item type="u" name="m"/></r>)", info);
  // Items from separate loads accumulate.
  EXPECT_EQ(info.m_items.size(), 2u);
}

// What the page's AddCheckitem receives, parsed as the page parses it: the names, as JSON.
std::string NamesReceivedByPage(const std::string& page_list) {
  // The list is passed double-quoted as the page call's argument, and the JavaScript engine
  // reports exactly the string the page would receive.
  const std::optional<std::string> received = testing::TextReceivedByPage(
      PageCall("AddCheckitem").DoubleQuoted(page_list).Script(), "AddCheckitem");
  // These markers equal no JSON array, so a failing comparison shows a readable reason.
  if (!received) return "(no call)";
  Json::Value list;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(received->data(), received->data() + received->size(), &list, nullptr)) {
    return "(not JSON)";
  }
  Json::Value names(Json::arrayValue);
  for (const Json::Value& item : list) names.append(item["name"]);
  // Re-encoding the names as compact JSON lets the test compare a single string.
  return testing::CompactJson(names);
}

TEST(CatalogueDocument, PageReceivesAttributeTextsExactly) {
  CXMLinfo info;
  const std::string list = Load(
      "<r>"
      "<item type=\"1\" name=\"say &quot;hi&quot; and 'bye'\"/>"
      "<item type=\"2\" name=\"back\\slash \\&quot; pair\"/>"
      "<item type=\"3\" name=\"two&#10;lines&#13;&#9;tab\"/>"
      "<item type=\"4\" name=\"&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;\"/>"
      "<item type=\"5\" name=\"\xE4\xB8\xAD\xE6\x96\x87 \xE2\x80\xA8 sep\"/>"
      "</r>",
      info);
  ASSERT_EQ(info.m_items.size(), 5u);
  // Character references become the raw control characters in the model.
  EXPECT_EQ(info.m_items[2].attrs.at("name"), "two\nlines\r\ttab");
  // Quotes, backslashes, control characters, a script-closing tag and non-ASCII text all reach the
  // page unchanged, shown here re-encoded as JSON.
  EXPECT_EQ(NamesReceivedByPage(list),
            "[\"say \\\"hi\\\" and 'bye'\",\"back\\\\slash \\\\\\\" pair\","
            "\"two\\nlines\\r\\ttab\",\"</script><script>alert(1)</script>\","
            "\"\xE4\xB8\xAD\xE6\x96\x87 \xE2\x80\xA8 sep\"]");
}

TEST(CatalogueDocument, HostileOrBrokenDocumentsAddNothing) {
  testing::TempDir dir;
  testing::WriteFile(dir.path() + "/secret.txt", "SECRET-CONTENT");
  testing::HttpTestServer server;
  // An external DTD defining `remote`, served so that any fetch of it is counted.
  server.Route("/evil.dtd", {200, "<!ENTITY remote \"FROM-NETWORK\">", {}});

  std::string laughs = "<!DOCTYPE r [<!ENTITY l0 \"ha\">";
  // Each entity l1 to l12 is four references to the one before, so &l12; is 4^12 = 16,777,216
  // copies of "ha", 32 MiB of text, and the document uses it three times.
  for (int i = 1; i <= 12; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"" + std::string("&l") + std::to_string(i - 1) +
              ";" + "&l" + std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" +
              std::to_string(i - 1) + ";\">";
  }
  laughs +=
      "]><r><item type=\"t\" name=\"&l12;\"><file local=\"x\"/>&l12;</item>"
      "<data name=\"d\">&l12;</data></r>";
  std::string deep;
  // 100,000 nested elements that are never closed.
  for (int i = 0; i < 100000; ++i) deep += "<r>";

  struct Case {
    const char* what;
    std::string document;
  };
  // The garbled and UTF-7 cases give explicit lengths (34 and 94) so that their embedded NUL bytes
  // stay in the string; every case must give the "null" list and leave items and data empty.
  const Case cases[] = {
      {"billion laughs", laughs},
      {"deep nesting", deep},
      {"garbled", std::string("\x00\xFF<r><item type=\"a\" name=\"b\"/></r>", 34)},
      {"truncated", "<r><item type=\"a\" name=\"b\"/><item type=\"c\""},
      // Bytes that the declared encoding cannot convert: libxml2 stops, or skips them, without
      // calling the document ill-formed.
      {"cut short by its declared encoding",
       std::string("<?xml version=\"1.0\" encoding=\"UTF-7\"?><r><data name=\"d\">x</data>"
                   "<item type=\"a\" name=\"b\"/>\0</r>",
                   94)},
      {"not GB2312",
       "<?xml version=\"1.0\" encoding=\"GB2312\"?><r><data name=\"d\">x</data>"
       "<item type=\"1\" name=\"\xFF\xFF\"/><item type=\"2\" name=\"n\"/></r>"},
      {"not UTF-8 under another name",
       "<?xml version=\"1.0\" encoding=\"U-TF8\"?><r><data name=\"d\">x</data>"
       "<item type=\"1\" name=\"\xFF\xFF\"/><item type=\"2\" name=\"n\"/></r>"},
      {"not XML", "hello"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    CXMLinfo info;
    EXPECT_EQ(Load(c.document, info), "null") << c.what;
    EXPECT_TRUE(info.m_items.empty() && info.m_data.empty()) << c.what;
  }

  // External entities and DTDs are neither read from files nor fetched.
  const std::string external =
      "<!DOCTYPE r SYSTEM \"" + server.Url("/evil.dtd") + "\" [<!ENTITY file SYSTEM \"file://" +
      dir.path() + "/secret.txt\"><!ENTITY net SYSTEM \"" + server.Url("/evil.dtd") +
      "\">]><r><item type=\"t\" name=\"n\"/><data name=\"d\">x&file;&net;&remote;</data></r>";
  // The DOCTYPE names an external DTD and declares a file entity and a network entity, while
  // `remote` is defined only in the external DTD.
  CXMLinfo info;
  Load(external, info);
  ASSERT_EQ(info.m_items.size(), 1u) << "the document itself is read";
  EXPECT_EQ(info.m_data.count("d"), 1u);
  for (const st_item_t& item : info.m_items) {
    EXPECT_EQ(item.attrs.at("name").find("SECRET"), std::string::npos);
  }
  for (const auto& [name, value] : info.m_data) {
    EXPECT_EQ(value.find("SECRET"), std::string::npos);
    EXPECT_EQ(value.find("FROM-NETWORK"), std::string::npos);
  }
  // Zero requests shows that neither the DTD nor the network entity was fetched.
  EXPECT_EQ(server.RequestCount("/evil.dtd"), 0);
}

TEST(CatalogueDocument, JsonOfThePageListKeepsUtf8AndEscapesControls) {
  PageList list;
  // An empty list is JSON null.
  EXPECT_EQ(list.Json(), "null");
  // An explicit length of 8 covers c, backslash, d, newline, 0x01 and three UTF-8 bytes.
  list.Add("a\"b", std::string("c\\d\n\x01\xE4\xB8\xAD", 8));
  EXPECT_EQ(list.Json(), "[{\"id\":\"a\\\"b\",\"name\":\"c\\\\d\\n\\u0001\xE4\xB8\xAD\"}]");
}

}  // namespace
}  // namespace tarnivel
