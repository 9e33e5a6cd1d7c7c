// The assistant's own page in the real window: it defines every page callback, shows what the
// native side tells it as text, pairs check answers with its rows, shows the certificate report
// with each certificate's validity, switches language at once, and looks right (screenshots are
// saved).
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "base/glib_handles.h"
#include "platform/message_box.h"
#include "probes/system_probes.h"
#include "settings/settings_store.h"
#include "shell/gtk/screenshot.h"
#include "tests/shell/gtk/gui_fixture.h"

namespace tarnivel::testing {
namespace {

// The global functions the page must define. The first test checks that each one is a function on
// window, so a name added here with no matching page function fails that test.
const char* const kPageCallbacks[] = {"check_macos",   "check_useragent",     "set_sys",
                                      "AddCheckitem",  "check_net",           "UpdateSettings_Now",
                                      "set_key",       "set_keyinfo",         "setIteminfo",
                                      "setkeyinfo",    "setBottomNet",        "setprogress",
                                      "calldequeue",   "fix_single_callback", "fix_all_callback",
                                      "Software_Page", "setkeytype"};

// Reads an element's textContent through the page's script engine. The id is pasted into a
// single-quoted script string, so it must not contain a single quote.
std::string Text(PageWindow& page, const std::string& id) {
  return page.Evaluate("document.getElementById('" + id + "').textContent").asString();
}

// Returns the data-state attribute of the components-list row whose data-key equals key, such as
// "A#1". The key sits inside a double-quoted selector, so it must not contain a double quote.
std::string RowState(PageWindow& page, const std::string& key) {
  return page
      .Evaluate("document.querySelector('#components-list li[data-key=\"" + key +
                "\"]').getAttribute('data-state')")
      .asString();
}

// A user whose desktop speaks Simplified Chinese, so that a stored "0" stays "0".
void SpeakSimplifiedChinese(TempHome& home) {
  // LANGUAGE, LC_ALL and LC_MESSAGES are looked at before LANG, so they are cleared and LANG alone
  // decides the desktop language.
  home.SetEnv("LANGUAGE", std::nullopt);
  home.SetEnv("LC_ALL", std::nullopt);
  home.SetEnv("LC_MESSAGES", std::nullopt);
  home.SetEnv("LANG", "zh_CN.UTF-8");
}

// Setting value from script does not fire change by itself, so the event is dispatched by hand to
// make the page switch language.
void ChooseLanguage(PageWindow& page, const std::string& code) {
  const std::string choose = "choice.value = '" + code + "';";
  page.Evaluate("(function () { var choice = document.getElementById('language-choice'); " +
                choose + " choice.dispatchEvent(new Event('change')); return true; })()");
}

void Screenshot(PageWindow& page, const std::string& name) {
  // g_get_monotonic_time counts microseconds, so 400 * 1000 waits 400 ms of main-loop time before
  // the window is captured, which lets the page repaint.
  const gint64 painted_by = g_get_monotonic_time() + 400 * 1000;
  RunUntil([&] { return g_get_monotonic_time() >= painted_by; });
  // Every screenshot goes to one folder under the test binary directory, named after name.
  // create_directories does nothing when the folder already exists.
  const std::string folder = std::string(TARNIVEL_TEST_BINARY_DIR) + "/shell/gtk/screenshots";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + name + ".png";
  // An ASSERT inside a void helper returns only from this helper. The calling test goes on but is
  // marked failed.
  ASSERT_TRUE(gtk::SaveWindowScreenshot(page.window(), path));
  std::cout << "screenshot: " << path << std::endl;
}

// Waits until every message the page has posted so far has been handled.
void WaitForPostedMessages(PageWindow& page) {
  // The flag is reset before the fence is posted, so a fence from an earlier call cannot satisfy
  // this wait.
  page.Evaluate(
      "(function () { window.fenced = false;"
      " Bridge.fence(function () { window.fenced = true; }); return true; })()");
  // The fence callback runs only after the messages posted before it, so a true flag means they
  // have all been handled. If it never fires, RunUntil fails and so does the assertion.
  ASSERT_TRUE(RunUntil([&] { return page.Evaluate("window.fenced").asBool(); }));
}

// A MessageBoxes that shows nothing: it records each box's text, in order, into a vector the
// caller owns, and answers 0 to every box.
class RecordingBoxes final : public platform::MessageBoxes {
 public:
  explicit RecordingBoxes(std::vector<std::string>& texts) : texts_(texts) {}
  int Show(const std::string&, const std::string& text, const std::vector<std::string>&) override {
    texts_.push_back(text);
    return 0;
  }

 private:
  // Refers to the test's vector, which must outlive this object and any services that hold it.
  std::vector<std::string>& texts_;
};

// The constructor runs before each test body, so every window a test opens starts in a fresh
// TempHome whose desktop speaks Simplified Chinese.
class RealPageTest : public ::testing::Test {
 protected:
  RealPageTest() { SpeakSimplifiedChinese(home_); }
  TempHome home_;
};

TEST_F(RealPageTest, DefinesEveryCallbackAndShowsWhatArrivesAsText) {
  PageWindow page(TARNIVEL_BUILD_RESOURCES_DIR);
  Json::Value names(Json::arrayValue);
  for (const char* name : kPageCallbacks) names.append(name);
  // Appends a script filter to the JSON array text of the names. An empty array back means every
  // listed name is a function on window.
  EXPECT_EQ(page.Evaluate(names.toStyledString() +
                          ".filter(function (n) { return typeof window[n] !== 'function'; })"),
            Json::Value(Json::arrayValue));

  // Start-up facts arrive through page callbacks; without a catalogue the server is unreachable.
  ASSERT_TRUE(RunUntil([&] { return Text(page, "os-version") == GetMacos(); }));
  // The engine version is shown as "WebKitGTK " followed by the controller's version text.
  ASSERT_TRUE(RunUntil([&] {
    return Text(page, "engine-version") == "WebKitGTK " + page.controller().WebEngineVersion();
  }));
  // Start-up messages arrive asynchronously, so the test polls until the network state settles on
  // "fail", the state shown when there is no catalogue.
  ASSERT_TRUE(RunUntil([&] {
    return page.Evaluate("document.getElementById('network-state').getAttribute('data-state')")
               .asString() == "fail";
  }));
  EXPECT_EQ(Text(page, "components-summary"), "未能取得组件目录，请检查网络后重新启动助手。");

  // Markup and quotes in texts from the native side stay text.
  page.Evaluate(R"((function () {
      AddCheckitem("[{\"id\":\"<i>t</i>\",\"name\":\"<b>Name</b> \\\"q\\\"\"}]");
      setBottomNet('1');
      setkeyinfo(0, 'name', '<img src=x onerror=\"window.hit=1\">');
      setkeyinfo(0, 'type', 'k1');
      setkeyinfo(0, 'keyid', '0x1234ABCD');
      setkeytype('k1');
      return true;
    })())");
  // The script-string escapes turn the argument into the JSON
  // [{"id":"<i>t</i>","name":"<b>Name</b> \"q\""}]. The shown name must therefore be the literal
  // text <b>Name</b> "q".
  EXPECT_EQ(
      page.Evaluate("document.querySelector('#components-list .name').textContent").asString(),
      "<b>Name</b> \"q\"");
  // No b, i or img element may exist under main, which proves that none of the markup sent by the
  // native side was parsed as HTML.
  EXPECT_EQ(page.Evaluate("document.querySelectorAll('main b, main i, main img').length"),
            Json::Value(0));
  // One item was added, so the catalogue's data-count reads "1".
  EXPECT_EQ(page.Evaluate("document.getElementById('catalogue-state').getAttribute('data-count')"),
            Json::Value("1"));
  // setBottomNet('1') turns the network state from fail to ok.
  EXPECT_EQ(page.Evaluate("document.getElementById('network-state').getAttribute('data-state')"),
            Json::Value("ok"));
  // The key name stays literal text, and the type set for index 0 and by setkeytype follows it in
  // full-width parentheses.
  EXPECT_EQ(Text(page, "key-plugged"), "<img src=x onerror=\"window.hit=1\">（类型 k1）");
  // window.hit stays undefined because the img's onerror handler never ran.
  EXPECT_TRUE(page.Evaluate("window.hit === undefined").asBool());

  // The assistant being removed (its uninstall command) is told plainly.
  page.Evaluate("(function () { Software_Page(); return true; })()");
  // Software_Page makes the hidden removal notice visible.
  EXPECT_FALSE(page.Evaluate("document.getElementById('removal-notice').hidden").asBool());
  EXPECT_EQ(Text(page, "removal-notice"), "正在卸载网银助手…");
}

TEST_F(RealPageTest, PairsCheckAnswersWithTheirRowsInCatalogueOrder) {
  PageWindow page(TARNIVEL_BUILD_RESOURCES_DIR);
  // Four catalogue items: two listed of type A with an unnamed one of the same type between
  // them, and one known only by its flag.
  page.Evaluate(R"((function () {
      setIteminfo(0, 'name', 'One'); setIteminfo(0, 'type', 'A');
      setIteminfo(1, 'type', 'A');
      setIteminfo(2, 'name', 'Two'); setIteminfo(2, 'type', 'A');
      setIteminfo(3, 'flag', 'F'); setIteminfo(3, 'name', 'Flagged');
      Catalogue.itemsComplete();
      AddCheckitem("[{\"id\":\"A\",\"name\":\"One\"},{\"id\":\"A\",\"name\":\"Two\"},"
                   + "{\"id\":\"F\",\"name\":\"Flagged\"}]");
      set_sys("A", "0"); set_sys("A", "1"); set_sys("A", "2");
      return true;
    })())");
  // The three "A" answers go to catalogue items 0, 1 and 2 in turn. Item 1 has no name and no row,
  // so row A#1 takes "0" and row A#2 takes "2", which read as installed and outdated.
  EXPECT_EQ(RowState(page, "A#1"), "installed");
  EXPECT_EQ(RowState(page, "A#2"), "outdated");  // the third item; the unnamed one is not shown
  // No set_sys answer was sent for F, so its row stays unknown.
  EXPECT_EQ(RowState(page, "F#1"), "unknown");
  // The flagged item is checked through the check_item prompt, and cannot be repaired by type.
  EXPECT_TRUE(page.Evaluate("document.querySelector('#components-list li[data-key=\"F#1\"] .fix')"
                            ".hidden")
                  .asBool());
  // A flag-only row shows its flag in the detail text in place of a repair button.
  EXPECT_EQ(page.Evaluate("document.querySelector('#components-list li[data-key=\"F#1\"] .detail')"
                          ".textContent")
                .asString(),
            "标识 F（只检测）");

  // A repair of a type the assistant has no package for ends as a failure, and the queue moves on.
  page.Evaluate("(function () { Repair.one(Catalogue.rows()[1]); return true; })()");
  // The test waits for the row to reach failed, because no package of type A exists in the
  // catalogue.
  ASSERT_TRUE(RunUntil([&] { return RowState(page, "A#2") == "failed"; }));
  EXPECT_EQ(RowState(page, "A#1"), "failed");  // the same type, repaired by the same request
  EXPECT_EQ(page.Evaluate("document.querySelector('#components-list li[data-key=\"A#2\"] .detail')"
                          ".textContent")
                .asString(),
            "目录中没有该组件的安装包。");
  // Repair.busy() is false once the queue has moved past the failed request and has nothing left
  // to do.
  EXPECT_FALSE(page.Evaluate("Repair.busy()").asBool());
}

TEST_F(RealPageTest, ShowsTheCertificateReportWithEachCertificatesValidity) {
  // local(days) builds a local timestamp with whole seconds, days away from now. The three
  // certificates end in 10 days, 3 days ago and in 400 days. By the time the page compares, a
  // little under 10 days remain for the first, which the page shows as 9.
  PageWindow page(TARNIVEL_BUILD_RESOURCES_DIR);
  // Validity texts are local times "YYYY-MM-DD HH:MM:SS"; the page compares them with now.
  page.Evaluate(R"((function () {
      function local(days) {
        var d = new Date(Date.now() + days * 86400000);
        function p(n) { return (n < 10 ? '0' : '') + n; }
        return d.getFullYear() + '-' + p(d.getMonth() + 1) + '-' + p(d.getDate()) + ' '
            + p(d.getHours()) + ':' + p(d.getMinutes()) + ':' + p(d.getSeconds());
      }
      var report = {
        certIsu: 'C=CN,CN=Demo CA,O=Demo Bank,|C=CN,CN=Demo CA,O=Demo Bank,|C=CN,CN=Demo CA,',
        certSub: 'C=CN,CN=张三,O=Demo Bank,OU=<b>Retail</b>,|C=CN,CN=张三 old,|C=CN,CN=Long,',
        certend: local(10) + '|' + local(-3) + '|' + local(400),
        certstart: local(-355) + '|' + local(-700) + '|' + local(-1),
        name: 'wq', sn: '0A1B2C|FF|7E', ukeysn: 'TV0001|'
      };
      set_key("1");
      set_keyinfo(JSON.stringify(report));
      document.getElementById('tab-key').click();
      return true;
    })())");
  // The validity states follow the '|' order of the report fields: ends in 10 days gives soon,
  // ended 3 days ago gives expired, and ends in 400 days gives valid.
  EXPECT_EQ(page.Evaluate("Array.prototype.map.call(document.querySelectorAll('.certificate'),"
                          " function (c) { return c.getAttribute('data-validity'); })"),
            page.Evaluate("['soon', 'expired', 'valid']"));
  // The heading shows the subject's CN from the first certSub entry.
  EXPECT_EQ(page.Evaluate("document.querySelector('.certificate h4').textContent").asString(),
            "张三");
  EXPECT_EQ(
      page.Evaluate("document.querySelector('.certificate .validity').textContent").asString(),
      "9 天后过期");
  EXPECT_EQ(page.Evaluate("document.querySelectorAll('.certificate')[1]"
                          ".querySelector('.validity').textContent")
                .asString(),
            "已过期");
  // The first dd holds the serial number, the first '|' part of sn.
  EXPECT_EQ(page.Evaluate("document.querySelector('.certificate dd').textContent").asString(),
            "0A1B2C");
  // The second dd holds the subject. Its parts are joined with ", ", the trailing comma is
  // dropped, and the markup stays as text.
  EXPECT_EQ(page.Evaluate("document.querySelectorAll('.certificate dd')[1].textContent").asString(),
            "C=CN, CN=张三, O=Demo Bank, OU=<b>Retail</b>");
  // ukeysn "TV0001|" gives TV0001 as the key's first fact.
  EXPECT_EQ(page.Evaluate("document.querySelector('.key-facts dd').textContent").asString(),
            "TV0001");
  EXPECT_EQ(Text(page, "key-family"), "WD 系列");
  // Expiry is also in the page's log, where the customer or the bank's support will see it.
  EXPECT_EQ(page.Evaluate("Journal.text().indexOf('证书“张三 old”已于') >= 0").asBool(), true);

  // Each language code is selected in turn, with one screenshot per language. The loop ends on
  // "2", so the check after it expects the English validity text.
  for (const char* code : {"0", "1", "2"}) {
    ChooseLanguage(page, code);
    Screenshot(page, std::string("certificates-") + code);
  }
  EXPECT_EQ(
      page.Evaluate("document.querySelector('.certificate .validity').textContent").asString(),
      "Expires in 9 days");
}

TEST_F(RealPageTest, ChecksForUpdatesSilentlyAtStartAndWithABoxOnRequest) {
  std::vector<std::string> boxes;
  // QuietServices are used, with only the message boxes swapped for the recorder, so every box the
  // page asks for lands in boxes.
  platform::Services services = QuietServices();
  services.message_boxes = std::make_shared<RecordingBoxes>(boxes);
  PageWindow page(TARNIVEL_BUILD_RESOURCES_DIR, services);
  // The start-up update check runs through posted messages, so they must all be handled before the
  // test can claim that no box appeared.
  WaitForPostedMessages(page);
  EXPECT_TRUE(boxes.empty());  // nothing to update: the silent check says nothing

  page.Evaluate(
      "(function () { document.getElementById('tab-settings').click();"
      " document.getElementById('update-check').click(); return true; })()");
  WaitForPostedMessages(page);
  // The check asked for from the settings panel shows exactly one box, saying the current version
  // is the latest.
  EXPECT_EQ(boxes, std::vector<std::string>{"当前版本为最新版本"});
}

TEST_F(RealPageTest, TheKeyboardReachesEveryPanelAndItsButtons) {
  PageWindow page(TARNIVEL_BUILD_RESOURCES_DIR);
  GtkWidget* view = GTK_WIDGET(page.view());
  // The web view needs GTK focus for the synthetic key events to reach the page's tab list.
  gtk_widget_grab_focus(view);
  page.Evaluate(
      "(function () { document.getElementById('tab-components').focus(); return true; })()");
  // Returns the id of the tab whose aria-selected is true.
  auto selected = [&] {
    return page.Evaluate("document.querySelector('[role=tab][aria-selected=true]').id").asString();
  };
  // Sends one key to the window and waits, with a limit of 5000 passed to RunUntil, for the
  // expected tab to become selected.
  auto press = [&](guint key, GdkModifierType modifiers, const std::string& tab) {
    SendKey(page.window(), key, modifiers);
    return RunUntil([&] { return selected() == tab; }, 5000);
  };
  // Starting from tab-components: Right selects tab-key, End selects tab-journal, Left steps back
  // to tab-settings, and Alt+3 picks tab-device.
  EXPECT_TRUE(press(GDK_KEY_Right, GdkModifierType(0), "tab-key"));
  EXPECT_TRUE(press(GDK_KEY_End, GdkModifierType(0), "tab-journal"));
  EXPECT_TRUE(press(GDK_KEY_Left, GdkModifierType(0), "tab-settings"));
  EXPECT_TRUE(press(GDK_KEY_3, GDK_MOD1_MASK, "tab-device"));
  // Only the selected tab's panel is visible. The panel left behind is hidden again.
  EXPECT_FALSE(page.Evaluate("document.getElementById('panel-device').hidden").asBool());
  EXPECT_TRUE(page.Evaluate("document.getElementById('panel-settings').hidden").asBool());

  // Tab moves from the tab list into the panel; Return presses the focused button.
  SendKey(page.window(), GDK_KEY_Tab, GdkModifierType(0));
  // The first Tab leaves the tab list for the device panel's first button, device-refresh. The
  // second Tab reaches collect-now.
  ASSERT_TRUE(RunUntil(
      [&] { return page.Evaluate("document.activeElement.id").asString() == "device-refresh"; },
      5000));
  SendKey(page.window(), GDK_KEY_Tab, GdkModifierType(0));
  ASSERT_TRUE(RunUntil(
      [&] { return page.Evaluate("document.activeElement.id").asString() == "collect-now"; },
      5000));
  // Return activates the focused collect-now button. Success shows as entries appearing in the
  // collect record.
  SendKey(page.window(), GDK_KEY_Return, GdkModifierType(0));
  EXPECT_TRUE(RunUntil(
      [&] {
        return page.Evaluate("document.querySelectorAll('#collect-record dd').length > 0").asBool();
      },
      5000));
}

// Every state a component can be in, in every language, fits the 800 by 580 window: no label
// is cut off and nothing scrolls sideways.
TEST_F(RealPageTest, EveryComponentStateFitsTheWindowInEveryLanguage) {
  PageWindow page(TARNIVEL_BUILD_RESOURCES_DIR);
  // Adds nine items, one per state, the first with a long mixed English and Chinese name. Each row
  // is then put in its state with progress 42 and the reason reason_download, so every state has
  // the extra text it can show.
  page.Evaluate(R"((function () {
      var states = ['installed', 'missing', 'outdated', 'queued', 'downloading', 'installing',
                    'verifying', 'repaired', 'failed'];
      AddCheckitem(JSON.stringify(states.map(function (state, i) {
        return {id: 'type' + i, name: i === 0
            ? 'A component with a rather long name from the bank’s catalogue 一个名称很长的组件'
            : 'Component ' + state};
      })));
      Catalogue.rows().forEach(function (row, i) {
        Catalogue.setState(row, states[i], {progress: 42, reason: 'reason_download'});
      });
      return true;
    })())");
  // Nine rows are expected, one per state, in the order of the states array.
  ASSERT_EQ(page.Evaluate("document.querySelectorAll('#components-list li').length").asInt(), 9);
  // Lists the texts of visible elements (offsetParent not null) whose content is wider than their
  // box. The extra 1 allows for rounding of fractional widths.
  const char* const kOverflowing =
      "Array.prototype.filter.call(document.querySelectorAll("
      "'#components-list .badge, #components-list .fix, .toolbar button, .tabs button, .footer'),"
      " function (e) { return e.offsetParent !== null && e.scrollWidth > e.clientWidth + 1; })"
      ".map(function (e) { return e.textContent; })";
  // For each language, no listed element may overflow, and the document may not scroll past the
  // window's 800 width.
  for (const char* code : {"0", "1", "2"}) {
    SCOPED_TRACE(code);
    ChooseLanguage(page, code);
    EXPECT_EQ(page.Evaluate(kOverflowing), Json::Value(Json::arrayValue));
    EXPECT_LE(page.Evaluate("document.documentElement.scrollWidth").asInt(), 800);
    Screenshot(page, std::string("states-") + code);
  }
}

TEST_F(RealPageTest, ShowsTheStoredLanguageAndSavesANewChoiceAtOnce) {
  // Pairs each stored lang value with the document title the page must show for it.
  const struct {
    const char* stored;
    const char* title;
  } cases[] = {
      {"0", "Tarnivel 网银助手"}, {"1", "Tarnivel 網銀助手"}, {"2", "Tarnivel banking assistant"}};
  for (const auto& c : cases) {
    // Each case gets its own TempHome. The lang value is stored before the window opens, so the
    // page reads it at load.
    TempHome home;
    SpeakSimplifiedChinese(home);
    ASSERT_TRUE(ModifyType("lang", c.stored));
    PageWindow page(TARNIVEL_BUILD_RESOURCES_DIR);
    EXPECT_EQ(page.Evaluate("document.title").asString(), c.title);
    EXPECT_EQ(page.Evaluate("document.getElementById('language-choice').value").asString(),
              c.stored);
  }

  // English is stored here. Choosing "1" must switch title, lang attribute and labels at once,
  // without reopening the window.
  ASSERT_TRUE(ModifyType("lang", "2"));
  PageWindow page(TARNIVEL_BUILD_RESOURCES_DIR);
  ChooseLanguage(page, "1");
  EXPECT_EQ(page.Evaluate("document.title").asString(), "Tarnivel 網銀助手");
  EXPECT_EQ(page.Evaluate("document.documentElement.lang").asString(), "zh-TW");
  EXPECT_EQ(Text(page, "tab-settings"), "設定");
  // The new choice is saved asynchronously, so the test polls until the stored lang reads "1".
  ASSERT_TRUE(RunUntil([] {
    std::string stored;
    GetSetting("lang", stored);
    return stored == "1";
  }));
}

TEST_F(RealPageTest, KeepsItsSettingsAndRefusesAnAddressThatIsNotOne) {
  PageWindow page(TARNIVEL_BUILD_RESOURCES_DIR);
  // The autostart box is checked, with its change event, and then a javascript: address is saved.
  page.Evaluate(R"((function () {
      document.getElementById('tab-settings').click();
      var box = document.getElementById('autostart');
      box.checked = true;
      box.dispatchEvent(new Event('change'));
      var address = document.getElementById('config-url');
      address.value = 'javascript:alert(1)';
      document.getElementById('config-save').click();
      return true;
    })())");
  // The refused address is marked with aria-invalid="true".
  EXPECT_EQ(page.Evaluate("document.getElementById('config-url').getAttribute('aria-invalid')")
                .asString(),
            "true");
  // The valid address is typed with spaces around it. The stored value checked next has them
  // trimmed.
  page.Evaluate(R"((function () {
      document.getElementById('config-url').value = ' https://downloads.bank.invalid/catalogue.txt ';
      document.getElementById('config-save').click();
      return true;
    })())");
  ASSERT_TRUE(RunUntil([] {
    std::string url;
    GetSetting("configurl", url);
    return url == "https://downloads.bank.invalid/catalogue.txt";
  }));
  // autostart is read once, without waiting, so it must already be stored by the time the address
  // is.
  std::string autostart;
  GetSetting("autostart", autostart);
  EXPECT_EQ(autostart, "1");
  Screenshot(page, "settings");

  // A new window shows the stored choices.
  PageWindow again(TARNIVEL_BUILD_RESOURCES_DIR);
  // The second window reads the stored values asynchronously, so the test polls until the address
  // field is filled.
  ASSERT_TRUE(RunUntil([&] {
    return again.Evaluate("document.getElementById('config-url').value").asString() ==
           "https://downloads.bank.invalid/catalogue.txt";
  }));
  EXPECT_TRUE(again.Evaluate("document.getElementById('autostart').checked").asBool());
}

}  // namespace
}  // namespace tarnivel::testing
