// The page for every customer, in the real window on the demo bank: axe-core's WCAG 2.1 A and AA
// rules (colour contrast included, which only a real engine can judge) on every panel, in each
// language and both colour schemes; every flow done with the keyboard alone, with the focus
// always visible; and the window on whichever display server the session has.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <vector>

#include "settings/settings_store.h"
#include "tests/e2e/demo_bank.h"

namespace tarnivel::testing {
namespace {

const char* const kPanels[] = {"components", "key", "device", "settings", "journal"};
const char* const kLanguages[] = {"0", "1", "2"};

class PageAccessibility : public DemoBankTest {
 protected:
  // Without axe-core every scan would wait out its time limit: say so at once instead.
  void SetUp() override {
    ASSERT_TRUE(FileExists(TARNIVEL_AXE_SCRIPT))
        << TARNIVEL_AXE_SCRIPT << " is missing: scripts/install-deps.sh installs axe-core";
    DemoBankTest::SetUp();
  }

  // Puts axe-core and the scan that steps through the panel's lists into the page (once per
  // loaded page).
  void InjectAxe(PageWindow& page) {
    ASSERT_TRUE(FileExists(TARNIVEL_AXE_SCRIPT))
        << TARNIVEL_AXE_SCRIPT << " is missing: scripts/install-deps.sh installs axe-core";
    for (const std::string& script : {std::string(TARNIVEL_AXE_SCRIPT),
                                      std::string(TARNIVEL_TEST_SOURCE_DIR) + "/e2e/axe_scan.js"}) {
      bool done = false;
      bool injected = false;
      page.controller().host().EvaluateScript(ReadFile(script), [&](bool ok) {
        injected = ok;
        done = true;
      });
      ASSERT_TRUE(RunUntil([&] { return done; }));
      ASSERT_TRUE(injected) << script;
    }
    ASSERT_TRUE(page.Evaluate("typeof axe === 'object' && axe.version").isString());
  }

  // Runs the WCAG 2.1 A and AA rules on the panel shown now, all of its lists scrolled through.
  // Returns one line per violating element; `rules_passed` gets the ids of the rules that
  // found nothing wrong somewhere.
  std::vector<std::string> AxeViolations(PageWindow& page, std::vector<std::string>& rules_passed) {
    page.Evaluate("scanPanel()");
    EXPECT_TRUE(RunUntil([&] { return !page.Evaluate("window.axeOutcome").isNull(); }, 120000));
    Json::Value outcome = page.Evaluate("window.axeOutcome");
    std::vector<std::string> violations;
    for (const Json::Value& line : outcome["violations"]) violations.push_back(line.asString());
    rules_passed.clear();
    for (const Json::Value& id : outcome["passes"]) rules_passed.push_back(id.asString());
    steps_ = outcome["steps"].asInt();
    return violations;
  }

  int steps_ = 0;  // scroll positions the last scan ran axe at

  // Gives every panel something to show in each of its looks: every component state, a
  // certificate of each validity, a record read and one not yet, a refused address and an
  // update downloading.
  void ShowEveryState(PageWindow& page) {
    page.Evaluate(R"((function () {
        var states = ['installed', 'missing', 'outdated', 'queued', 'downloading', 'installing',
                      'verifying', 'repaired', 'failed', 'unknown', 'checking'];
        var listing = Catalogue.rows().map(function (row) {
          return {id: row.id, name: row.name};
        }).concat(states.map(function (state) {
          return {id: 'state-' + state, name: 'Component ' + state};
        }));
        AddCheckitem(JSON.stringify(listing));
        Catalogue.rows().forEach(function (row) {
          var state = row.id.indexOf('state-') === 0 ? row.id.slice(6) : null;
          if (state) Catalogue.setState(row, state, {progress: 42, reason: 'reason_download'});
        });

        function local(days) {
          var d = new Date(Date.now() + days * 86400000);
          function p(n) { return (n < 10 ? '0' : '') + n; }
          return d.getFullYear() + '-' + p(d.getMonth() + 1) + '-' + p(d.getDate()) + ' ' +
              p(d.getHours()) + ':' + p(d.getMinutes()) + ':' + p(d.getSeconds());
        }
        set_key('1');
        set_keyinfo(JSON.stringify({
          certIsu: 'C=CN,CN=Demo CA,|C=CN,CN=Demo CA,|C=CN,CN=Demo CA,|C=CN,CN=Demo CA,',
          certSub: 'C=CN,CN=Soon,|C=CN,CN=Expired,|C=CN,CN=Valid,|C=CN,CN=Future,',
          certend: [local(10), local(-3), local(400), local(800)].join('|'),
          certstart: [local(-355), local(-700), local(-1), local(30)].join('|'),
          name: 'demo', sn: '0A|0B|0C|0D', ukeysn: 'TV0001'
        }));

        // The device record is read when its panel is first shown; the usage record stays
        // unread, as until the customer asks for one.
        document.getElementById('tab-device').click();
        var address = document.getElementById('config-url');
        address.value = 'not an address';
        document.getElementById('config-save').click();
        return true;
      })())");
    ASSERT_TRUE(RunUntil([&] {
      return page.Evaluate("document.querySelectorAll('#device-record dd').length > 0").asBool();
    }));
  }
};

TEST_F(PageAccessibility, AxeFindsNoViolationOnAnyPanelInAnyLanguageOrColourScheme) {
  PageWindow page(world_->resources_dir(), WindowServices());
  ASSERT_TRUE(WaitForCheck(page));
  ShowEveryState(page);
  InjectAxe(page);

  std::vector<std::string> failures;
  int combinations = 0;
  for (const bool dark : {false, true}) {
    PreferredColorScheme scheme(dark);
    ASSERT_TRUE(page.WaitForColorScheme(dark));
    const std::string scheme_name = dark ? "dark" : "light";
    for (const char* language : kLanguages) {
      page.Evaluate(
          "(function () { var choice = document.getElementById('language-choice');"
          " choice.value = " +
          Quoted(language) + "; choice.dispatchEvent(new Event('change')); return true; })()");
      for (const char* panel : kPanels) {
        Click(page, std::string("document.getElementById('tab-") + panel + "')");
        // The update's bar goes once its reports stop: report again for each look at it.
        page.Evaluate("(function () { setprogress('self', '0', '40'); return true; })()");
        std::vector<std::string> passed;
        const std::vector<std::string> violations = AxeViolations(page, passed);
        ++combinations;
        const std::string where = scheme_name + " / lang " + language + " / " + panel;
        // A run that judged nothing would pass anything.
        EXPECT_NE(std::find(passed.begin(), passed.end(), "color-contrast"), passed.end())
            << where << ": colour contrast was not judged";
        std::cout << "axe: " << where << ": " << steps_ << " scroll positions, "
                  << violations.size() << " violations" << std::endl;
        for (const std::string& violation : violations)
          failures.push_back(where + ": " + violation);
        Screenshot(page, "axe-" + scheme_name + "-" + language + "-" + panel);
      }
    }
  }
  EXPECT_EQ(combinations, 30);
  std::ostringstream list;
  for (const std::string& failure : failures) list << failure << "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " violations:\n" << list.str();
}

// Keyboard-only use of every flow. Each element that takes the focus on the way must show it.
class KeyboardOnly : public DemoBankTest {
 protected:
  // The focused element: its id; a component row by its key, and a row's repair button as
  // "fix-" and the row's key.
  std::string Focused(PageWindow& page) {
    return page
        .Evaluate(R"((function () {
            var element = document.activeElement;
            if (!element) return '';
            if (element.id) return element.id;
            var row = element.closest('#components-list li');
            if (!row) return element.tagName;
            return (element === row ? '' : 'fix-') + row.getAttribute('data-key');
          })())")
        .asString();
  }

  // Whether the focused element draws its focus (the switch draws it on its track).
  bool FocusIsVisible(PageWindow& page) {
    return page
        .Evaluate(R"((function () {
            var element = document.activeElement;
            if (!element || element === document.body || !element.matches(':focus-visible'))
              return false;
            var drawn = element.type === 'checkbox' ? element.nextElementSibling : element;
            var style = getComputedStyle(drawn);
            return style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2;
          })())")
        .asBool();
  }

  void Press(PageWindow& page, guint key, GdkModifierType modifiers = GdkModifierType(0)) {
    SendKey(page.window(), key, modifiers);
    // Let the page handle the key before the next question.
    page.Evaluate("0");
  }

  // Presses Tab (or Shift+Tab) until `id` has the focus, checking that the focus shows at each
  // stop; false when it is not reached within 25 presses.
  bool TabTo(PageWindow& page, const std::string& id, bool backwards = false) {
    for (int i = 0; i < 25; ++i) {
      Press(page, backwards ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab,
            backwards ? GDK_SHIFT_MASK : GdkModifierType(0));
      const std::string focused = Focused(page);
      EXPECT_TRUE(FocusIsVisible(page)) << "no visible focus on " << focused;
      if (focused == id) return true;
    }
    ADD_FAILURE() << "the keyboard never reached " << id;
    return false;
  }
};

TEST_F(KeyboardOnly, EveryFlowWorksWithTheKeyboardAloneAndShowsWhereTheFocusIs) {
  PageWindow page(world_->resources_dir(), WindowServices());
  gtk_widget_grab_focus(GTK_WIDGET(page.view()));
  ASSERT_TRUE(WaitForCheck(page));
  const std::string missing_row = std::string(demo::kMissingType) + "#1";
  const std::string outdated_row = std::string(demo::kOutdatedType) + "#1";

  // Check: the button keeps the focus while the check it started runs.
  ASSERT_TRUE(TabTo(page, "check-all"));
  Press(page, GDK_KEY_Return);
  ASSERT_TRUE(WaitForCheck(page));
  EXPECT_EQ(Focused(page), "check-all");

  // Repair one: the row takes the focus from its button, which goes while the repair runs.
  // What a screen reader is told meanwhile is recorded.
  page.Evaluate(R"((function () {
      window.announced = [];
      var announcer = document.getElementById('announcer');
      new MutationObserver(function () { announced.push(announcer.textContent); })
          .observe(announcer, {childList: true, characterData: true, subtree: true});
      return true;
    })())");
  ASSERT_TRUE(TabTo(page, "fix-" + missing_row));
  Press(page, GDK_KEY_Return);
  ASSERT_TRUE(WaitForState(page, demo::kMissingType, "repaired", kRepairTimeoutMs));
  EXPECT_EQ(Focused(page), missing_row);
  EXPECT_TRUE(FocusIsVisible(page));
  Screenshot(page, "keyboard-focus-row");
  const std::string name = demo::DemoComponents()[1].name;
  Json::Value announced = page.Evaluate("announced");
  std::vector<std::string> said;
  for (const Json::Value& text : announced) said.push_back(text.asString());
  EXPECT_NE(std::find(said.begin(), said.end(), name + ": Downloading package 50%"), said.end());
  EXPECT_EQ(said.empty() ? "" : said.back(), "“" + name + "” repaired");

  // Repair all (the outdated component is left), back up the panel.
  ASSERT_TRUE(TabTo(page, "repair-all", true));
  Press(page, GDK_KEY_Return);
  ASSERT_TRUE(WaitForState(page, demo::kOutdatedType, "repaired", kRepairTimeoutMs));
  EXPECT_EQ(Focused(page), "components-list");
  EXPECT_TRUE(FocusIsVisible(page));

  // Key and certificates: Alt+2 shows the panel; the report takes the focus of its button.
  Press(page, GDK_KEY_2, GDK_MOD1_MASK);
  EXPECT_EQ(Focused(page), "tab-key");
  ASSERT_TRUE(TabTo(page, "key-detect"));
  Press(page, GDK_KEY_Return);
  ASSERT_TRUE(TabTo(page, "cert-read"));
  Press(page, GDK_KEY_Return);
  ASSERT_TRUE(RunUntil([&] {
    return page.Evaluate("document.getElementById('cert-report').getAttribute('data-state')")
               .asString() == "read";
  }));
  EXPECT_EQ(Focused(page), "cert-report");

  // Device records.
  Press(page, GDK_KEY_3, GDK_MOD1_MASK);
  ASSERT_TRUE(TabTo(page, "device-refresh"));
  Press(page, GDK_KEY_Return);
  EXPECT_TRUE(RunUntil([&] {
    return page.Evaluate("document.querySelectorAll('#device-record dd').length > 0").asBool();
  }));
  ASSERT_TRUE(TabTo(page, "collect-now"));
  Press(page, GDK_KEY_Return);
  EXPECT_TRUE(RunUntil([&] {
    return page.Evaluate("document.querySelectorAll('#collect-record dd').length > 0").asBool();
  }));

  // Settings: the switch, a refused address typed in, the default address, a connection test.
  Press(page, GDK_KEY_4, GDK_MOD1_MASK);
  ASSERT_TRUE(TabTo(page, "autostart"));
  Press(page, GDK_KEY_space);
  Screenshot(page, "keyboard-focus-switch");
  EXPECT_TRUE(RunUntil([] {
    std::string autostart;
    GetSetting("autostart", autostart);
    return autostart == "1";
  }));
  ASSERT_TRUE(TabTo(page, "config-url"));
  Press(page, GDK_KEY_x);
  Press(page, GDK_KEY_Return);
  EXPECT_EQ(page.Evaluate("document.getElementById('config-url').getAttribute('aria-invalid')"),
            Json::Value("true"));
  ASSERT_TRUE(TabTo(page, "net-test"));
  Press(page, GDK_KEY_Return);
  EXPECT_TRUE(RunUntil([&] {
    return page.Evaluate("document.getElementById('net-test-status').textContent").asString() ==
           "Server reachable";
  }));
  ASSERT_TRUE(TabTo(page, "config-reset", true));
  Press(page, GDK_KEY_Return);
  EXPECT_TRUE(RunUntil([] {
    std::string address;  // stays empty unless a non-empty address is stored
    GetSetting("configurl", address);
    return address.empty();
  }));
  EXPECT_EQ(page.Evaluate("document.getElementById('config-status').getAttribute('data-i18n-key')")
                .asString(),
            "config_default_saved");

  // The log: reached from the tab list by the arrow keys, its list scrolls by the keyboard.
  Press(page, GDK_KEY_4, GDK_MOD1_MASK);
  Press(page, GDK_KEY_Right);
  EXPECT_EQ(Focused(page), "tab-journal");
  ASSERT_TRUE(TabTo(page, "journal-clear"));
  ASSERT_TRUE(TabTo(page, "journal-list"));
  ASSERT_TRUE(TabTo(page, "journal-clear", true));
  Press(page, GDK_KEY_Return);
  EXPECT_EQ(page.Evaluate("document.querySelectorAll('#journal-list li').length").asInt(), 0);
}

// The window on the display server of the session: the X server (Xvfb) in the ordinary runs, a
// Wayland compositor (weston) in the Wayland run.
TEST_F(DemoBankTest, TheWindowRunsOnTheSessionsDisplayServerAndLoadsThePage) {
  PageWindow page(world_->resources_dir(), WindowServices());
  const char* backend = g_getenv("GDK_BACKEND");
  const std::string display = G_OBJECT_TYPE_NAME(gdk_display_get_default());
  EXPECT_EQ(display, g_strcmp0(backend, "wayland") == 0 ? "GdkWaylandDisplay" : "GdkX11Display");
  ASSERT_TRUE(WaitForCheck(page));
  EXPECT_EQ(page.Evaluate("document.querySelectorAll('#components-list li').length").asInt(), 4);
  EXPECT_EQ(page.Evaluate("document.documentElement.getBoundingClientRect().width").asInt(), 800);
  Screenshot(page, "display-" + display);
}

}  // namespace
}  // namespace tarnivel::testing
