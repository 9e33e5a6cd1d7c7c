/*
 * Tests the component checks the page calls against a catalogue held in global state. Each test
 * clears g_XMLinfo and g_sItemStr, writes two regular files and a FIFO into a temporary folder,
 * and loads a catalogue whose file records point at them with MD5 digests computed here. check_sys
 * reports each matching item to the page as a script, check_item answers a prompt with a JSON
 * reply and sends nothing, and loadxml sends item and key attributes and fills the global key
 * maps. TearDown stops the key watchers and clears the catalogue, so nothing carries over to the
 * next test.
 */
#include "catalogue/component_check.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "tests/support/quiet_services.h"
#include "tests/support/recording_page.h"
#include "tests/support/temp_home.h"
#include "trust/catalogue_document.h"
#include "ukey/usb_key_monitor.h"

namespace tarnivel {
namespace {

using Scripts = std::vector<std::string>;

// Lowercase hex as the catalogue records carry it: each of the 16 digest bytes becomes its high
// and low nibble, 32 characters in all.
std::string Md5(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

// Makes an uppercase digest, used to show that digest matching is case-sensitive.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class ComponentCheck : public ::testing::Test {
 protected:
  // The FIFO lets a test point a file record at a non-regular file; mkfifo succeeds because each
  // test gets a fresh folder.
  void SetUp() override {
    g_XMLinfo = CXMLinfo{};
    g_sItemStr.reset();
    testing::WriteFile(Path("present"), "installed component");
    testing::WriteFile(Path("other"), "another component");
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  }
  void TearDown() override {
    StopKeyWatchers();
    g_XMLinfo = CXMLinfo{};
  }

  std::string Path(const std::string& name) const { return files_.path() + "/" + name; }
  // A file record: the file named `name` in the test folder, expected to hash to `md5`.
  std::string File(const std::string& name, const std::string& md5) const {
    // An empty name leaves local empty instead of pointing at the folder itself.
    return "<file local=\"" + (name.empty() ? "" : Path(name)) + "\" md5=\"" + md5 + "\"/>";
  }
  std::string Good() const { return File("present", Md5("installed component")); }
  // Loads a new catalogue made of the given items inside one root element.
  void Catalogue(const std::string& items) {
    LoadCatalogueDocument("<catalogue>" + items + "</catalogue>", g_XMLinfo);
  }

  testing::TempHome home_;
  testing::TempDir files_;
  testing::RecordingPage page_;
  // Watches that never see a device: these tests look at what reaches the page.
  KeyWatchers watchers_{page_, testing::QuietServices().usb_devices};
};

// One set_sys per item of type T, in catalogue order; the other type and the untyped item are
// skipped. The first failing file decides an item: 1 for a missing file, 2 for a wrong digest, 0
// when all files match or there are none.
TEST_F(ComponentCheck, CheckSysReportsEachMatchingItemInOrder) {
  const std::string missing = File("absent", Md5("x"));
  const std::string different = File("other", Md5("installed component"));
  Catalogue(
      "<item type=\"T\" name=\"no files\"/>"
      "<item type=\"T\">" +
      Good() + File("other", Md5("another component")) +
      "</item>"
      "<item type=\"T\">" +
      Good() + missing + different +
      "</item>"
      "<item type=\"T\">" +
      different + missing +
      "</item>"
      "<item type=\"T\">" +
      File("present", Upper(Md5("installed component"))) +
      "</item>"
      "<item type=\"T\">" +
      File("", "") +
      "</item>"
      "<item type=\"T\"><file local=\"" +
      files_.path() + "\" md5=\"" + Md5("") +
      "\"/></item>"
      "<item type=\"T\"><file local=\"" +
      files_.path() +
      "\"/></item>"
      "<item type=\"T\">" +
      File("fifo", Md5("")) +
      "</item>"
      "<item type=\"T\"><file local=\"/dev/zero\" md5=\"\"/></item>"
      "<item type=\"other\">" +
      missing +
      "</item>"
      "<item name=\"no type\"/>");
  script_methods::check_sys(page_, "T");
  EXPECT_EQ(page_.TakeScripts(),
            (Scripts{
                R"(set_sys("T","0"))",
                R"(set_sys("T","0"))",
                R"(set_sys("T","1"))",
                R"(set_sys("T","2"))",
                R"(set_sys("T","2"))",  // capital digest never matches
                R"(set_sys("T","1"))",  // a file record without a path
                // Only regular files count: a folder, a FIFO or a device is missing, whatever
                // digest its record has (opening the FIFO or reading /dev/zero would hang).
                R"(set_sys("T","1"))",
                R"(set_sys("T","1"))",
                R"(set_sys("T","1"))",
                R"(set_sys("T","1"))",
            }));

  // An empty type matches the item without a type attribute, which has no files, so it reports 0;
  // a type with no items sends nothing.
  script_methods::check_sys(page_, "");
  EXPECT_EQ(page_.TakeScripts(), Scripts{R"(set_sys("","0"))"}) << "an item without type";
  script_methods::check_sys(page_, "none");
  EXPECT_TRUE(page_.TakeScripts().empty());
}

// The &quot; entity becomes a quote, and the echoed type gets a backslash before the quote and
// before the backslash, giving a valid JavaScript string.
TEST_F(ComponentCheck, CheckSysEscapesTheTypeItEchoes) {
  Catalogue("<item type=\"a&quot;b\\c\"/>");
  script_methods::check_sys(page_, "a\"b\\c");
  EXPECT_EQ(page_.TakeScripts(), Scripts{R"(set_sys("a\"b\\c","0"))"});
}

// Here a missing file gives 2 and a wrong digest 1. Across items sharing a flag, the last failing
// item decides and a later passing item doesn't clear it: missing-then-good stays 2,
// missing-then-different ends at 1. An unknown flag answers 0.
TEST_F(ComponentCheck, CheckItemUsesTheOppositeDigitsAndTheLastFailure) {
  const std::string missing = File("absent", Md5("x"));
  const std::string different = File("other", Md5("installed component"));
  Catalogue("<item flag=\"missing-then-good\">" + missing +
            "</item>"
            "<item flag=\"missing-then-good\">" +
            Good() +
            "</item>"
            "<item flag=\"different\">" +
            different + missing +
            "</item>"
            "<item flag=\"missing-then-different\">" +
            missing +
            "</item>"
            "<item flag=\"missing-then-different\">" +
            different +
            "</item>"
            "<item flag=\"good\">" +
            Good() +
            "</item>"
            "<item flag=\"upper\">" +
            File("present", Upper(Md5("installed component"))) +
            "</item>"
            "<item flag=\"q&quot;\">" +
            missing +
            "</item>"
            "<item flag=\"\">" +
            missing + "</item>");
  struct Case {
    std::string flag;
    std::string reply;
  };
  const Case cases[] = {
      {"missing-then-good", R"({"key":"missing-then-good","value":"2"})"},
      {"different", R"({"key":"different","value":"1"})"},
      {"missing-then-different", R"({"key":"missing-then-different","value":"1"})"},
      {"good", R"({"key":"good","value":"0"})"},
      {"upper", R"({"key":"upper","value":"1"})"},
      {"unknown", R"({"key":"unknown","value":"0"})"},
      {"q\"", R"({"key":"q\"","value":"2"})"},
      {"", R"({"key":"","value":"0"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(prompt_requests::check_item(c.flag), c.reply) << c.flag;
  EXPECT_TRUE(page_.TakeScripts().empty());
}

// Without a catalogue loadxml answers "0" and sends nothing.
TEST_F(ComponentCheck, LoadxmlPromptSendsItemsAndKeysThenRegistersTheKeys) {
  EXPECT_EQ(prompt_requests::loadxml(watchers_), "0") << "no catalogue yet";
  EXPECT_TRUE(page_.TakeScripts().empty());

  Catalogue(
      "<item type=\"ctl\" name=\"it's\" cls=\"c\"/>"
      "<item cls=\"key\" name=\"Key A\" type=\"FT\" keyid=\"0x096E0A01\"/>"
      "<item name=\"plain\"/>"
      "<item cls=\"key\" keyid=\"0x096E0A02\" extra=\"line&#10;break\"/>");
  EXPECT_EQ(prompt_requests::loadxml(watchers_), "1");
  // Each item's attributes go out in name order as setIteminfo with the item's index. Items with
  // cls="key" also send setkeyinfo with their own counter, always name, type and keyid in that
  // order, empty when absent. Single quotes and line breaks are escaped.
  EXPECT_EQ(page_.TakeScripts(), (Scripts{
                                     "setIteminfo(0,'cls','c')",
                                     "setIteminfo(0,'name','it\\'s')",
                                     "setIteminfo(0,'type','ctl')",
                                     "setIteminfo(1,'cls','key')",
                                     "setIteminfo(1,'keyid','0x096E0A01')",
                                     "setIteminfo(1,'name','Key A')",
                                     "setIteminfo(1,'type','FT')",
                                     "setkeyinfo(0,'name','Key A')",
                                     "setkeyinfo(0,'type','FT')",
                                     "setkeyinfo(0,'keyid','0x096E0A01')",
                                     "setIteminfo(2,'name','plain')",
                                     "setIteminfo(3,'cls','key')",
                                     "setIteminfo(3,'extra','line\\nbreak')",
                                     "setIteminfo(3,'keyid','0x096E0A02')",
                                     "setkeyinfo(1,'name','')",
                                     "setkeyinfo(1,'type','')",
                                     "setkeyinfo(1,'keyid','0x096E0A02')",
                                 }));
  // Reads the key maps under their lock: each key item's keyid maps to its type, empty when the
  // item has none.
  std::lock_guard lock(g_keyMapLock);
  EXPECT_EQ(g_keyMap.at("0x096E0A01"), "FT");
  EXPECT_EQ(g_keyMap.at("0x096E0A02"), "");
  // The first key also got a notifier entry.
  EXPECT_EQ(g_notifierMap.count("0x096E0A01"), 1u);
}

}  // namespace
}  // namespace tarnivel
