// The real WebKitGTK window with a test page: both channels, the script dialogs, reloads, and
// pages from outside the assistant's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/glib_handles.h"
#include "base/paths.h"
#include "logs/logging.h"
#include "probes/system_probes.h"
#include "settings/settings_store.h"
#include "tests/shell/gtk/gui_fixture.h"

namespace tarnivel::testing {
namespace {

// Builds a call in the shape Received() reports: Call("setBottomNet", {"0"}) is ["setBottomNet",
// ["0"]].
Json::Value Call(const std::string& name, std::vector<Json::Value> args) {
  Json::Value call(Json::arrayValue);
  call.append(name);
  Json::Value list(Json::arrayValue);
  for (Json::Value& arg : args) list.append(std::move(arg));
  call.append(list);
  return call;
}

// Each test gets a fresh TempHome and a resources folder holding index.html and sibling.html.
class PageWindowTest : public ::testing::Test {
 protected:
  TempHome home_;
  TestResources resources_{"index.html", "sibling.html"};
};

TEST_F(PageWindowTest, MessagesAndPromptsReachTheCoreAndCallbacksArriveInOrder) {
  PageWindow page(resources_.path());
  ASSERT_TRUE(page.WaitForReceived(2));  // the page-loaded steps

  // Quotes, a line break and Chinese text travel through a message body and back out through
  // both a prompt answer and a page callback.
  const std::string tricky = "中文 \"q\" 'x' \\ \n end";
  // toStyledString turns `tricky` into a quoted, escaped JSON string, which is also a valid script
  // literal. The posts are asynchronous, while each prompt is answered before it returns: the text
  // after % is the answer for a setting that is not stored, and without one such a setting answers
  // "".
  Json::Value answers = page.Evaluate(R"((function () {
      post({methodName: 'getmacos'});
      post({methodName: 'save_setting', params: 'greeting', params1: )" +
                                      Json::Value(tricky).toStyledString() + R"(});
      post({methodName: 'GetUserAgent'});
      post({methodName: 'load_settings'});
      return [prompt('load_setting', 'greeting%none'), prompt('GetUserAgent'),
              prompt('load_setting', 'missing'), prompt('load_setting', 'missing%fallback')];
    })())");
  // Five records: the two page-loaded steps plus one callback each for getmacos, GetUserAgent and
  // load_settings; save_setting sends none.
  ASSERT_TRUE(page.WaitForReceived(5));

  const std::string engine = page.controller().WebEngineVersion();
  EXPECT_FALSE(engine.empty());
  Json::Value expected_answers(Json::arrayValue);
  for (const std::string& text : {tricky, engine, std::string(), std::string("fallback")}) {
    expected_answers.append(text);
  }
  EXPECT_EQ(answers, expected_answers);

  Json::Value settings(Json::objectValue);
  settings["greeting"] = tricky;
  // The settings sent back hold the saved greeting beside a stored lang of "2".
  settings["lang"] = "2";
  Json::Value received = page.Received();
  ASSERT_EQ(received.size(), 5u) << received.toStyledString();
  EXPECT_EQ(received[2], Call("check_macos", {GetMacos()}));
  EXPECT_EQ(received[3], Call("check_useragent", {engine}));
  EXPECT_EQ(received[4], Call("UpdateSettings_Now", {settings}));
}

// LOADXML, an unknown request and a prompt without text all answer null, and confirm answers
// false.
TEST_F(PageWindowTest, UnansweredPromptsAreNullAndConfirmIsFalse) {
  PageWindow page(resources_.path());
  Json::Value results = page.Evaluate(
      "[prompt('LOADXML'), prompt('no such request', 'a%b'), prompt(), confirm('Really?')]");
  Json::Value expected(Json::arrayValue);
  for (int i = 0; i < 3; ++i) expected.append(Json::Value());
  expected.append(false);
  EXPECT_EQ(results, expected);
  // Confirm never showed anything.
  const GListPtr toplevels(gtk_window_list_toplevels());
  for (GList* it = toplevels.get(); it != nullptr; it = it->next) {
    EXPECT_FALSE(GTK_IS_DIALOG(it->data));
  }
}

// Waits inside the alert's own modal loop for its dialog, notes what it shows and presses its
// only button.
struct AlertSeen {
  bool seen = false;
  std::string headline;
  std::string text;
  std::vector<std::string> buttons;
};

// The same depth-first walk as in the message box test, collecting GtkButton pointers in forall
// order.
void CollectButtons(GtkWidget* widget, gpointer buttons) {
  if (GTK_IS_BUTTON(widget)) {
    static_cast<std::vector<GtkButton*>*>(buttons)->push_back(GTK_BUTTON(widget));
  } else if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), CollectButtons, buttons);
  }
}

// Runs as a timeout while alert() holds the page; it answers the last visible message dialog and
// presses its first button, returning G_SOURCE_CONTINUE until one appears.
gboolean PressAlertButton(gpointer data) {
  auto* seen = static_cast<AlertSeen*>(data);
  const GListPtr toplevels(gtk_window_list_toplevels());
  GtkWidget* dialog = nullptr;
  for (GList* it = toplevels.get(); it != nullptr; it = it->next) {
    if (GTK_IS_MESSAGE_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
      dialog = GTK_WIDGET(it->data);
    }
  }
  if (dialog == nullptr) return G_SOURCE_CONTINUE;

  seen->headline = StringProperty(dialog, "text");
  seen->text = StringProperty(dialog, "secondary-text");
  std::vector<GtkButton*> buttons;
  CollectButtons(dialog, &buttons);
  for (GtkButton* button : buttons) seen->buttons.push_back(gtk_button_get_label(button));
  if (!buttons.empty()) gtk_button_clicked(buttons.front());
  seen->seen = true;
  return G_SOURCE_REMOVE;
}

TEST_F(PageWindowTest, AlertButtonFollowsTheLanguageStoredAtThatMoment) {
  PageWindow page(resources_.path());
  const struct {
    const char* stored;
    const char* button;
  } cases[] = {{"0", "确定"}, {"1", "確定"}, {"2", "OK"}, {"7", "OK"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(ModifyType("lang", c.stored));
    AlertSeen seen;
    const guint watcher = g_timeout_add(20, PressAlertButton, &seen);
    // Evaluate completes only once the alert is closed, so 'closed' coming back shows the button
    // press ended it; the message is expected in the secondary text under an empty headline.
    Json::Value after = page.Evaluate("(alert('Line one\\nline \"two\"'), 'closed')");
    if (!seen.seen) g_source_remove(watcher);
    ASSERT_TRUE(seen.seen) << c.stored;
    EXPECT_EQ(after, Json::Value("closed"));
    EXPECT_EQ(seen.headline, "");
    EXPECT_EQ(seen.text, "Line one\nline \"two\"");
    EXPECT_EQ(seen.buttons, std::vector<std::string>{c.button}) << "stored " << c.stored;
  }
}

TEST_F(PageWindowTest, EveryFinishedLoadSendsTheCatalogueListingAndNetworkState) {
  PageWindow page(resources_.path());
  const Json::Value loaded_steps = [] {
    Json::Value steps(Json::arrayValue);
    steps.append(Call("AddCheckitem", {"(null)"}));
    steps.append(Call("setBottomNet", {"0"}));
    return steps;
  }();
  // Each load starts from a fresh page, so after every reload the record holds exactly these two
  // steps again.
  ASSERT_TRUE(page.WaitForReceived(2));
  EXPECT_EQ(page.Received(), loaded_steps);

  for (int reload = 1; reload <= 2; ++reload) {
    webkit_web_view_reload(page.view());
    // finished_loads counts the first load too, so reload n waits for more than n finished loads,
    // e.g. 2 after the first reload.
    ASSERT_TRUE(RunUntil([&] { return page.finished_loads() > reload; }));
    ASSERT_TRUE(page.WaitForReceived(2));
    EXPECT_EQ(page.Received(), loaded_steps) << "after reload " << reload;
  }
}

// The messages the window logs through GLib (without a log domain) while it lives.
class LoggedMessages {
 public:
  // Catches MESSAGE-level lines logged with no domain into messages_ until the destructor removes
  // the handler; Contains needs an exact match of a whole message.
  LoggedMessages()
      : handler_(g_log_set_handler(nullptr, G_LOG_LEVEL_MESSAGE, Record, &messages_)) {}
  ~LoggedMessages() { g_log_remove_handler(nullptr, handler_); }
  LoggedMessages(const LoggedMessages&) = delete;
  LoggedMessages& operator=(const LoggedMessages&) = delete;

  bool Contains(const std::string& text) const {
    return std::find(messages_.begin(), messages_.end(), text) != messages_.end();
  }

 private:
  static void Record(const gchar*, GLogLevelFlags, const gchar* message, gpointer messages) {
    static_cast<std::vector<std::string>*>(messages)->push_back(message);
  }

  std::vector<std::string> messages_;
  guint handler_;
};

TEST_F(PageWindowTest, AMissingPageLeavesTheViewEmptyAndRunsNoPageLoadedStep) {
  TempDir resources;
  const std::string page_file = resources.path() + "/resource/index.html";
  // The resource folder exists but holds no index.html, so the first load fails.
  std::filesystem::create_directories(resources.path() + "/resource");
  LoggedMessages logged;

  PageWindow page(resources.path());
  ASSERT_EQ(page.finished_loads(), 1);  // the failed load
  // Long enough for an error page of WebKit's own to load and finish, were one shown.
  RunUntil([] { return false; }, 1500);
  // Still one: no second load finished during the wait.
  EXPECT_EQ(page.finished_loads(), 1);
  EXPECT_EQ(page.Evaluate("document.documentElement ? document.documentElement.textContent : ''")
                .asString(),
            "");
  // setBottomNet('0') reaches the log only when the page-loaded step ran.
  EXPECT_FALSE(logged.Contains("setBottomNet('0')"));

  // Once the page is there, the same window loads it and runs its steps.
  WriteFile(page_file,
            ReadFile(std::string(TARNIVEL_TEST_SOURCE_DIR) + "/shell/gtk/pages/index.html"));
  GCharPtr uri(g_filename_to_uri(page_file.c_str(), nullptr, nullptr));
  // Loading through the controller's host reuses the same window and view.
  page.controller().host().LoadPage(uri.get());
  ASSERT_TRUE(page.WaitForReceived(2));
  EXPECT_EQ(page.Received()[1], Call("setBottomNet", {"0"}));
  EXPECT_TRUE(logged.Contains("setBottomNet('0')"));
}

TEST_F(PageWindowTest, PagesFromOutsideTheAssistantsFolderCannotUseTheBridge) {
  TempDir elsewhere;
  WriteFile(elsewhere.path() + "/foreign.html",
            ReadFile(std::string(TARNIVEL_TEST_SOURCE_DIR) + "/shell/gtk/pages/foreign.html"));
  const GCharPtr foreign_uri(
      g_filename_to_uri((elsewhere.path() + "/foreign.html").c_str(), nullptr, nullptr));
  const std::string foreign(foreign_uri.get());
  // The same folder reached through "..": still outside.
  const GCharPtr elsewhere_name(g_path_get_basename(elsewhere.path().c_str()));
  const std::string sneaky =
      resources_.PageUri("") + "%2E%2E/../" + std::string(elsewhere_name.get()) + "/foreign.html";

  PageWindow page(resources_.path());
  const std::string own_uri = webkit_web_view_get_uri(page.view());
  page.Evaluate("addFrame(" + Json::Value(foreign).toStyledString() + ")");
  page.Evaluate("addFrame(" + Json::Value(sneaky).toStyledString() + ")");
  // Top-level navigation to the foreign page must be refused: the URI stays the same and
  // finished_loads stays 1.
  page.Evaluate("location.href = " + Json::Value(foreign).toStyledString());
  // A frame of the assistant's own folder, added last, does reach the bridge; by the time it has,
  // the outside pages had every chance to.
  page.Evaluate("addFrame('sibling.html')");
  auto stored = [](const char* name) {
    // A fresh string per read, filled by GetSetting when the setting is stored.
    std::string value;
    GetSetting(name, value);
    return value;
  };
  ASSERT_TRUE(RunUntil([&] { return stored("from_sibling") == "yes"; }));
  // from_foreign must stay empty, so none of the three outside pages reached the bridge before the
  // sibling frame did.
  EXPECT_EQ(stored("from_foreign"), "");
  EXPECT_EQ(webkit_web_view_get_uri(page.view()), own_uri);
  EXPECT_EQ(page.finished_loads(), 1);
}

TEST_F(PageWindowTest, EvaluationsReportWhetherThePageRanThem) {
  PageWindow page(resources_.path());
  // The test page defines set_keyinfo; an undefined function or a broken script fails.
  const struct {
    const char* script;
    bool succeeds;
  } cases[] = {
      {"set_keyinfo('{}')", true}, {"no_such_callback('{}')", false}, {"set_keyinfo('{}'", false}};
  for (const auto& c : cases) {
    std::optional<bool> succeeded;
    // Perform reports through its callback whether the page ran the script; each case waits for
    // that answer.
    page.controller().Perform(c.script, [&](bool ok) { succeeded = ok; });
    ASSERT_TRUE(RunUntil([&] { return succeeded.has_value(); }));
    EXPECT_EQ(*succeeded, c.succeeds) << c.script;
  }
}

// IsOwnPageUri accepts any file under resource/, including subfolders and a query or fragment; it
// refuses climbs out of resource/, plain or percent-encoded, a sibling folder sharing the prefix
// "resource", other schemes, "" and null.
TEST(OwnPageUri, OnlyFilesInTheResourcesPageFolderCount) {
  TempHome home;
  TestResources resources{"index.html"};
  paths::SetResourcesDir(resources.path());
  EXPECT_TRUE(gtk::WebKitPageHost::IsOwnPageUri(resources.PageUri("index.html").c_str()));
  EXPECT_TRUE(gtk::WebKitPageHost::IsOwnPageUri(resources.PageUri("js/x.js").c_str()));
  EXPECT_TRUE(
      gtk::WebKitPageHost::IsOwnPageUri((resources.PageUri("index.html") + "?lang=2#top").c_str()));
  for (const std::string& other :
       {resources.PageUri("../App.ico"), resources.PageUri("../resource-other/index.html"),
        resources.PageUri("../../etc/passwd"), resources.PageUri("") + "%2e%2e/App.ico",
        std::string("http://127.0.0.1/index.html"), std::string("about:blank"),
        std::string("data:text/html,hi"), std::string("")}) {
    EXPECT_FALSE(gtk::WebKitPageHost::IsOwnPageUri(other.c_str())) << other;
  }
  EXPECT_FALSE(gtk::WebKitPageHost::IsOwnPageUri(nullptr));
}

}  // namespace
}  // namespace tarnivel::testing
