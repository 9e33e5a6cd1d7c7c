// The whole road in the real window: the assistant's own page on the demo bank. The catalogue
// comes sealed from a loopback server, repairs download real packages from it and dpkg installs
// them into a scratch root; the page is driven as a user would, by its buttons and choices.
#include <gtest/gtest.h>

#include <vector>

#include "catalogue/catalogue.h"
#include "settings/settings_store.h"
#include "tests/e2e/demo_bank.h"

namespace tarnivel::testing {
namespace {

using demo::DemoComponent;
using demo::DemoComponents;

class DemoEndToEnd : public DemoBankTest {
 protected:
  // Records every value a row's state and progress bar take, from now on.
  void RecordRow(PageWindow& page, const std::string& type) {
    // Kept on window so the observer callback and later queries reach the same element without a
    // new lookup.
    page.Evaluate("(function () { window.recorded = " + Row(type) + "; return true; })()");
    // A state is pushed only when it differs from the last one, so `states` lists transitions;
    // progress is pushed on every mutation while the bar shows, so repeated values are expected.
    // Nothing before this call is recorded.
    page.Evaluate(
        "(function () {"
        "  window.seen = {states: [], progress: []};"
        "  new MutationObserver(function () {"
        "    var state = recorded.getAttribute('data-state');"
        "    if (seen.states[seen.states.length - 1] !== state) seen.states.push(state);"
        "    var bar = recorded.querySelector('.bar');"
        "    if (!bar.hidden) seen.progress.push(+bar.getAttribute('aria-valuenow'));"
        "  }).observe(recorded, {attributes: true, subtree: true});"
        "  return true;"
        "})()");
  }

  bool PackageInstalled(const std::string& package) {
    const std::string status = ReadFile(world_->dpkg_root() + "/var/lib/dpkg/status");
    // The trailing newline keeps a package from matching another whose name merely starts with it.
    const size_t entry = status.find("Package: " + package + "\n");
    if (entry == std::string::npos) return false;
    // The entry runs to the blank line ending its stanza; for the last stanza find gives npos and
    // substr clamps to the end of the file.
    const size_t end = status.find("\n\n", entry);
    return status.substr(entry, end - entry).find("Status: install ok installed") !=
           std::string::npos;
  }
};

TEST_F(DemoEndToEnd, PageLoadListsTheDemoComponentsAndACheckShowsTheirStates) {
  PageWindow page(world_->resources_dir(), WindowServices());
  // Four rows: the three demo components and the "demokey" row.
  ASSERT_TRUE(RunUntil([&] {
    return page.Evaluate("document.querySelectorAll('#components-list li').length").asInt() == 4;
  }));
  Json::Value names = page.Evaluate(
      "Array.prototype.map.call(document.querySelectorAll('#components-list .name'),"
      " function (n) { return n.textContent; })");
  // Names are compared by position, so the page's row order must match DemoComponents.
  for (unsigned i = 0; i < DemoComponents().size(); ++i) {
    EXPECT_EQ(names[i].asString(), DemoComponents()[i].name);
  }
  // The demo bank signs its catalogue, and the window read it only once the signature held.
  EXPECT_TRUE(CatalogueSignatureVerified());

  // The first wait covers the check the page starts on its own; the click then runs a second one.
  ASSERT_TRUE(WaitForCheck(page));
  // And once more by the button, as a user would.
  Click(page, "document.getElementById('check-all')");
  ASSERT_TRUE(WaitForCheck(page));
  const struct {
    const char* type;
    const char* state;
    const char* badge;
    bool repair_offered;
  } expected[] = {{demo::kInstalledType, "installed", "Installed", false},
                  {demo::kMissingType, "missing", "Missing", true},
                  {demo::kOutdatedType, "outdated", "Outdated", true},
                  {"demokey", "installed", "Installed", false}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.type);
    EXPECT_EQ(State(page, e.type), e.state);
    EXPECT_EQ(page.Evaluate(Row(e.type) + ".querySelector('.badge').textContent").asString(),
              e.badge);
    // The leading "!" makes the result true when the repair button is shown.
    EXPECT_EQ(page.Evaluate("!" + Row(e.type) + ".querySelector('.fix').hidden").asBool(),
              e.repair_offered);
  }
  EXPECT_EQ(page.Evaluate("document.getElementById('components-summary').textContent").asString(),
            "4 components: 2 installed, 1 missing, 1 outdated.");
  EXPECT_EQ(page.Evaluate("document.getElementById('network-state').getAttribute('data-state')")
                .asString(),
            "ok");
  Screenshot(page, "check");
}

TEST_F(DemoEndToEnd, RepairingTheMissingComponentShowsProgressAndInstallsIt) {
  PageWindow page(world_->resources_dir(), WindowServices());
  ASSERT_TRUE(WaitForCheck(page));
  ASSERT_EQ(State(page, demo::kMissingType), "missing");
  // The detection file must be absent beforehand, or the later comparison would prove nothing.
  ASSERT_FALSE(FileExists(world_->detection_file(demo::kMissingType)));

  // Recording starts before the click, so the list of states begins with the first change after
  // "missing".
  RecordRow(page, demo::kMissingType);
  Click(page, Row(demo::kMissingType) + ".querySelector('.fix')");
  // Waits until the bar reaches at least 30 so the screenshot catches a repair part-way through.
  ASSERT_TRUE(RunUntil([&] {
    return page.Evaluate("seen.progress.some(function (p) { return p >= 30; })").asBool();
  }));
  Screenshot(page, "repair-progress");
  ASSERT_TRUE(WaitForState(page, demo::kMissingType, "repaired", kRepairTimeoutMs));
  Screenshot(page, "repaired");

  Json::Value seen = page.Evaluate("seen");
  std::vector<std::string> states;
  for (const Json::Value& state : seen["states"]) states.push_back(state.asString());
  EXPECT_EQ(states,
            (std::vector<std::string>{"downloading", "installing", "verifying", "repaired"}));
  // The bar moved through values between its ends and never went back.
  bool between = false;
  // Starting at 0 lets any first value pass the non-decreasing check; with [0, 12, 12, 50, 100]
  // both checks pass, while [0, 100] fails because no value lies strictly between.
  int previous = 0;
  for (const Json::Value& value : seen["progress"]) {
    between = between || (value.asInt() > 0 && value.asInt() < 100);
    EXPECT_GE(value.asInt(), previous);
    previous = value.asInt();
  }
  EXPECT_TRUE(between) << seen.toStyledString();

  // The package's files are in the scratch root, and dpkg has it installed there.
  const DemoComponent& component = DemoComponents()[1];
  EXPECT_EQ(ReadFile(world_->detection_file(demo::kMissingType)),
            demo::DetectionFileText(component, component.served_version));
  EXPECT_TRUE(PackageInstalled(component.package));
  EXPECT_EQ(
      page.Evaluate("document.querySelector('#journal-list li .message').textContent").asString(),
      "“" + component.name + "” repaired");
  // Nothing else was touched.
  EXPECT_EQ(State(page, demo::kOutdatedType), "outdated");
}

TEST_F(DemoEndToEnd, RepairAllRepairsEachComponentInTurn) {
  PageWindow page(world_->resources_dir(), WindowServices());
  ASSERT_TRUE(WaitForCheck(page));
  Click(page, "document.getElementById('repair-all')");
  // One request at a time: the second waits while the first downloads.
  EXPECT_EQ(State(page, demo::kMissingType), "downloading");
  EXPECT_EQ(State(page, demo::kOutdatedType), "queued");
  ASSERT_TRUE(WaitForState(page, demo::kMissingType, "repaired", kRepairTimeoutMs));
  ASSERT_TRUE(WaitForState(page, demo::kOutdatedType, "repaired", kRepairTimeoutMs));

  // Every demo component, including the one already installed, must end at the served version with
  // its package installed.
  for (const DemoComponent& component : DemoComponents()) {
    SCOPED_TRACE(component.type);
    EXPECT_EQ(ReadFile(world_->detection_file(component.type)),
              demo::DetectionFileText(component, component.served_version));
    EXPECT_TRUE(PackageInstalled(component.package));
  }
  // With nothing left to repair, the button is disabled.
  EXPECT_TRUE(page.Evaluate("document.getElementById('repair-all').disabled").asBool());
}

TEST_F(DemoEndToEnd, ATamperedPackageShowsTheFailureAndIsNotInstalled) {
  const std::string package = world_->package_file(demo::kMissingType);
  const std::string genuine = ReadFile(package);
  // Another real package in its place: installing it unchecked would change the system.
  WriteFile(package, ReadFile(world_->package_file(demo::kOutdatedType)));

  PageWindow page(world_->resources_dir(), WindowServices());
  ASSERT_TRUE(WaitForCheck(page));
  Click(page, Row(demo::kMissingType) + ".querySelector('.fix')");
  ASSERT_TRUE(WaitForState(page, demo::kMissingType, "failed", kRepairTimeoutMs));
  EXPECT_EQ(
      page.Evaluate(Row(demo::kMissingType) + ".querySelector('.detail').textContent").asString(),
      "The package failed to download or to verify; nothing was installed.");
  EXPECT_EQ(
      page.Evaluate(Row(demo::kMissingType) + ".querySelector('.fix').textContent").asString(),
      "Retry");
  Screenshot(page, "tampered");
  EXPECT_FALSE(FileExists(world_->detection_file(demo::kMissingType)));
  EXPECT_FALSE(PackageInstalled(DemoComponents()[1].package));
  // The other components are untouched: the outdated one still reports version 1.0.
  EXPECT_EQ(ReadFile(world_->detection_file(demo::kOutdatedType)),
            demo::DetectionFileText(DemoComponents()[2], "1.0"));

  // The bank puts the right package back: a retry repairs the component.
  WriteFile(package, genuine);
  Click(page, Row(demo::kMissingType) + ".querySelector('.fix')");
  ASSERT_TRUE(WaitForState(page, demo::kMissingType, "repaired", kRepairTimeoutMs));
  EXPECT_TRUE(PackageInstalled(DemoComponents()[1].package));
}

TEST_F(DemoEndToEnd, TheLanguageSwitchChangesThePageTexts) {
  // Starting at "0" means each entry of the table below differs from the one before, so every
  // change event really switches the language.
  ASSERT_TRUE(ModifyType("lang", "0"));
  PageWindow page(world_->resources_dir(), WindowServices());
  ASSERT_TRUE(WaitForCheck(page));
  const struct {
    const char* code;
    const char* html_lang;
    const char* title;
    const char* tab;
    const char* badge;
    const char* check_button;
  } languages[] = {
      {"1", "zh-TW", "Tarnivel 網銀助手", "元件檢測", "未安裝", "重新檢測"},
      {"2", "en", "Tarnivel banking assistant", "Components", "Missing", "Check again"},
      {"0", "zh-CN", "Tarnivel 网银助手", "组件检测", "未安装", "重新检测"},
  };
  const char* const panels[] = {"components", "key", "device", "settings", "journal"};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.code);
    // Setting a select's value from script fires no event, so the change event is dispatched by
    // hand.
    page.Evaluate(
        "(function () { var choice = document.getElementById('language-choice');"
        " choice.value = " +
        Quoted(language.code) +
        ";"
        " choice.dispatchEvent(new Event('change')); return true; })()");
    EXPECT_EQ(page.Evaluate("document.documentElement.lang").asString(), language.html_lang);
    EXPECT_EQ(page.Evaluate("document.title").asString(), language.title);
    EXPECT_EQ(page.Evaluate("document.getElementById('tab-components').textContent").asString(),
              language.tab);
    EXPECT_EQ(
        page.Evaluate(Row(demo::kMissingType) + ".querySelector('.badge').textContent").asString(),
        language.badge);
    EXPECT_EQ(page.Evaluate("document.getElementById('check-all').textContent").asString(),
              language.check_button);
    EXPECT_EQ(page.Evaluate("document.getElementById('settings-language').value").asString(),
              language.code);
    // Polls because the stored setting need not be written by the time the page texts have
    // changed.
    ASSERT_TRUE(RunUntil([&] {
      std::string stored;
      GetSetting("lang", stored);
      return stored == language.code;
    }));
    // Screenshots are named after the HTML language and panel, for example "zh-TW-key".
    for (const char* panel : panels) {
      Click(page, std::string("document.getElementById('tab-") + panel + "')");
      Screenshot(page, std::string(language.html_lang) + "-" + panel);
    }
    // Each language starts on the components panel, as the first one did.
    Click(page, "document.getElementById('tab-components')");
  }
}

}  // namespace
}  // namespace tarnivel::testing
