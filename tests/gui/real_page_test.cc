// The assistant's own page in the real window: it defines every page callback, shows what the
// native side tells it, switches language at once, and looks right (a screenshot is saved).
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "local/settings_store.h"
#include "local/system_probes.h"
#include "shell/gtk/screenshot.h"
#include "tests/gui/gui_fixture.h"

namespace tarnivel::testing {
namespace {

// The seventeen names the page must expose as global functions. The first test also calls each of
// them once, which is where the 17 in its list-length check comes from.
const char* const kPageCallbacks[] = {"check_macos",   "check_useragent",     "set_sys",
                                      "AddCheckitem",  "check_net",           "UpdateSettings_Now",
                                      "set_key",       "set_keyinfo",         "setIteminfo",
                                      "setkeyinfo",    "setBottomNet",        "setprogress",
                                      "calldequeue",   "fix_single_callback", "fix_all_callback",
                                      "Software_Page", "setkeytype"};

// The id is pasted between single quotes in the script, so it must not itself contain a single
// quote.
std::string Text(PageWindow& page, const std::string& id) {
  return page.Evaluate("document.getElementById('" + id + "').textContent").asString();
}

// A user whose desktop speaks Simplified Chinese, so that a stored "0" stays "0".
void SpeakSimplifiedChinese(TempHome& home) {
  home.SetEnv("LANGUAGE", std::nullopt);
  home.SetEnv("LC_ALL", std::nullopt);
  home.SetEnv("LC_MESSAGES", std::nullopt);
  home.SetEnv("LANG", "zh_CN.UTF-8");
}

class RealPageTest : public ::testing::Test {
 protected:
  // Every test in this fixture starts in a temporary home whose locale is Simplified Chinese.
  RealPageTest() { SpeakSimplifiedChinese(home_); }
  TempHome home_;
};

TEST_F(RealPageTest, DefinesEveryCallbackAndListsWhatArrives) {
  PageWindow page(TARNIVEL_BUILD_RESOURCES_DIR);
  Json::Value names(Json::arrayValue);
  for (const char* name : kPageCallbacks) names.append(name);
  // The names become a JSON array literal, and the page filters it down to those whose window
  // property is not a function. An empty result means all of them are defined, and any name that
  // is missing appears in the failure output.
  EXPECT_EQ(page.Evaluate(names.toStyledString() +
                          ".filter(function (n) { return typeof window[n] !== 'function'; })"),
            Json::Value(Json::arrayValue));

  // Start-up facts arrive through page callbacks.
  ASSERT_TRUE(RunUntil([&] { return Text(page, "os-version") == GetMacos(); }));
  // RunUntil keeps polling until the native side's user-agent answer has reached the page,
  // prefixed with the engine name.
  ASSERT_TRUE(
      RunUntil([&] { return Text(page, "engine-version") == "WebKitGTK " + GetUserAgent(); }));
  // Before any network callback has run, the state element carries the failure class.
  EXPECT_EQ(page.Evaluate("document.getElementById('network-state').className"),
            Json::Value("state fail"));

  // Every callback, with arguments of the kinds the assistant sends, is listed, text included.
  page.Evaluate(R"((function () {
      AddCheckitem("[{\"id\":\"A\",\"name\":\"B\"},{\"id\":\"C\",\"name\":\"D\"}]");
      setBottomNet('1'); set_sys("1","0"); check_net("1"); UpdateSettings_Now({lang: "2"});
      set_key("3"); set_keyinfo('{"serial":"x"}'); setIteminfo(0,'name','<b>n</b>');
      setkeyinfo(0,'id','k'); setprogress('p','t','50'); calldequeue();
      fix_single_callback('p','t'); fix_all_callback('p','t','1'); Software_Page();
      setkeytype('2'); check_macos("12.1.0"); check_useragent("2.50.6");
    })())");
  // AddCheckitem received a JSON array of two items, so the catalogue count reads "2".
  EXPECT_EQ(page.Evaluate("document.getElementById('catalogue-state').getAttribute('data-count')"),
            Json::Value("2"));
  // The check_net("1") and setBottomNet('1') calls in the script above flip the class to ok.
  EXPECT_EQ(page.Evaluate("document.getElementById('network-state').className"),
            Json::Value("state ok"));
  // Each of the 17 calls in the script adds one entry, on top of the 4 the check expects to be
  // listed already.
  EXPECT_EQ(page.Evaluate("document.querySelectorAll('#activity-list li').length"),
            Json::Value(4 + 17));
  // Text from the native side is shown as text, never as markup.
  EXPECT_EQ(page.Evaluate("document.querySelectorAll('#activity-list b').length"), Json::Value(0));
}

// Each stored lang value must pick both the document title and the selected option when the page
// first loads.
TEST_F(RealPageTest, ShowsTheStoredLanguageAndSavesANewChoiceAtOnce) {
  const struct {
    const char* stored;
    const char* title;
  } cases[] = {
      {"0", "Tarnivel 网银助手"}, {"1", "Tarnivel 網銀助手"}, {"2", "Tarnivel banking assistant"}};
  for (const auto& c : cases) {
    // Each case gets its own home and locale, so the value stored in one case cannot be seen by
    // the next page.
    TempHome home;
    SpeakSimplifiedChinese(home);
    // The setting is written before the window is built because the page reads it at start-up.
    ASSERT_TRUE(ModifyType("lang", c.stored));
    PageWindow page(TARNIVEL_BUILD_RESOURCES_DIR);
    EXPECT_EQ(page.Evaluate("document.title").asString(), c.title);
    EXPECT_EQ(page.Evaluate("document.getElementById('language-choice').value").asString(),
              c.stored);
  }

  ASSERT_TRUE(ModifyType("lang", "2"));
  PageWindow page(TARNIVEL_BUILD_RESOURCES_DIR);
  // Assigning .value from script fires no change event, so the event is dispatched by hand to run
  // the page's handler.
  page.Evaluate(R"((function () {
      var choice = document.getElementById('language-choice');
      choice.value = '1';
      choice.dispatchEvent(new Event('change'));
    })())");
  // The title and lang attribute change synchronously and are checked at once. Only the stored
  // setting is waited for, since the write to the store lands later.
  EXPECT_EQ(page.Evaluate("document.title").asString(), "Tarnivel 網銀助手");
  EXPECT_EQ(page.Evaluate("document.documentElement.lang").asString(), "zh-TW");
  ASSERT_TRUE(RunUntil([] {
    std::string stored;
    GetSetting("lang", stored);
    return stored == "1";
  }));
}

TEST_F(RealPageTest, ScreenshotOfThePage) {
  ASSERT_TRUE(ModifyType("lang", "0"));
  PageWindow page(TARNIVEL_BUILD_RESOURCES_DIR);
  ASSERT_TRUE(RunUntil([&] { return Text(page, "os-version") == GetMacos(); }));
  // Let the engine paint what the page now holds.
  const gint64 painted_by = g_get_monotonic_time() + 500 * 1000;
  // The result is ignored; RunUntil is used here only to keep the main loop spinning until the
  // deadline passes.
  RunUntil([&] { return g_get_monotonic_time() >= painted_by; });

  const std::string folder = std::string(TARNIVEL_TEST_BINARY_DIR) + "/gui/screenshots";
  // Creates any missing parent folders and does nothing when the folder already exists.
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/page.png";
  ASSERT_TRUE(gtk::SaveWindowScreenshot(page.window(), path));
  // The path is printed so the saved image can be found after the run.
  std::cout << "screenshot: " << path << std::endl;
}

}  // namespace
}  // namespace tarnivel::testing
