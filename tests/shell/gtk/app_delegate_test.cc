// The application around the window: its fixed frame, the status-bar item's menu, closing, and a
// second start while it runs.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "base/glib_handles.h"
#include "settings/settings_store.h"
#include "shell/app_lifecycle.h"
#include "shell/gtk/app_delegate.h"
#include "tests/shell/gtk/gui_fixture.h"

namespace tarnivel::testing {
namespace {

// Gives "" for an index past the last item; the child list is a copy freed on return, and the
// label is copied into the string before that.
std::string MenuItemLabel(GtkMenu* menu, unsigned index) {
  const GListPtr items(gtk_container_get_children(GTK_CONTAINER(menu)));
  GtkMenuItem* item = GTK_MENU_ITEM(g_list_nth_data(items.get(), index));
  return item != nullptr ? gtk_menu_item_get_label(item) : "";
}

// Emits activate on that item, so its handler has run by the time this returns, as after a click.
void ActivateMenuItem(GtkMenu* menu, unsigned index) {
  const GListPtr items(gtk_container_get_children(GTK_CONTAINER(menu)));
  gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items.get(), index)));
}

// False before the window has a GdkWindow; otherwise whether its state carries the keep-above
// flag.
bool AboveOthers(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ABOVE);
}

// Runs `check` on the application's main loop once the page has loaded, then lets the test
// close the window from inside it.
struct WhileRunning {
  gtk::AppDelegate* delegate;
  std::function<void()> check;
  // Set only once `check` has finished, so after Run the test can tell whether the check happened
  // at all.
  bool ran = false;
};

// Polled as a timeout: keeps its source until the window exists and the view holds a URI and has
// stopped loading, then runs the check once and removes itself.
gboolean RunCheckWhenLoaded(gpointer data) {
  auto* running = static_cast<WhileRunning*>(data);
  gtk::AppDelegate& delegate = *running->delegate;
  WebKitWebView* view = delegate.host().web_view();
  if (delegate.window() == nullptr || view == nullptr || webkit_web_view_get_uri(view) == nullptr ||
      webkit_web_view_is_loading(view)) {
    return G_SOURCE_CONTINUE;
  }
  running->check();
  running->ran = true;
  return G_SOURCE_REMOVE;
}

TEST(AppDelegate, FixedWindowStatusMenuAndClosing) {
  TempHome home;
  // With LANGUAGE and LC_ALL unset, LANG alone picks the language, so the menu labels are expected
  // in Traditional Chinese.
  home.SetEnv("LANGUAGE", std::nullopt);
  home.SetEnv("LC_ALL", std::nullopt);
  home.SetEnv("LANG", "zh_TW.UTF-8");
  ASSERT_TRUE(ModifyType("close", "0"));
  TestResources resources{"index.html"};
  EnsureGtk();

  platform::Services services = QuietServices();
  gtk::AppDelegate delegate({.resources_dir = resources.path(),
                             .application_id = "org.tarnivel.tests.AppDelegate",
                             .unique = false},
                            services);
  WhileRunning running{&delegate, [&] {
                         GtkWindow* window = delegate.window();
                         // The frame is fixed: not resizable, so never maximised, with the web view
                         // at 800 by 580.
                         EXPECT_FALSE(gtk_window_get_resizable(window));
                         GtkAllocation frame;
                         gtk_widget_get_allocation(GTK_WIDGET(delegate.host().web_view()), &frame);
                         EXPECT_EQ(frame.width, 800);
                         EXPECT_EQ(frame.height, 580);

                         GtkMenu* menu = delegate.status_item().menu();
                         ASSERT_NE(menu, nullptr);
                         EXPECT_EQ(MenuItemLabel(menu, 0), "顯示主視窗");
                         EXPECT_EQ(MenuItemLabel(menu, 1), "解除安裝");

                         // The first item leaves the window in its stacking layer, and brings a
                         // hidden one back.
                         const bool above_before = AboveOthers(window);
                         // The window is visible here, so this activation must leave its
                         // keep-above state as it was.
                         ActivateMenuItem(menu, 0);
                         EXPECT_EQ(AboveOthers(window), above_before);
                         gtk_widget_hide(GTK_WIDGET(window));
                         ActivateMenuItem(menu, 0);
                         EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));

                         closeBouuon = "1";
                         // Closing the window is what lets delegate.Run return; afterwards the
                         // test expects status 0 and window() null.
                         gtk_window_close(window);
                       }};
  // Added to the default context before Run starts the loop, then polled every 20 ms; `running`
  // stays on this stack until after Run.
  g_timeout_add(20, RunCheckWhenLoaded, &running);

  EXPECT_EQ(delegate.Run("tarnivel-test"), 0);
  EXPECT_TRUE(running.ran);
  EXPECT_EQ(delegate.window(), nullptr);
  EXPECT_EQ(closeBouuon, "0");
  closeBouuon = "1";
}

// The real executable, started with its output collected in a file.
class RunningApp {
 public:
  // Entries in `environment` are set after G_MESSAGES_DEBUG, so one with that name replaces it. If
  // spawning fails, process_ stays null, no wait is registered and started() is false.
  RunningApp(const std::string& resources, const std::string& log_path,
             const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    GObjectPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_MERGE));
    g_subprocess_launcher_setenv(launcher.get(), "G_MESSAGES_DEBUG", "all", TRUE);
    for (const auto& [name, value] : environment) {
      g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);
    }
    // GLib writes debug lines to standard output and warnings to standard error: keep both.
    g_subprocess_launcher_set_stdout_file_path(launcher.get(), log_path.c_str());
    const char* argv[] = {TARNIVEL_APP_PATH, "--resources", resources.c_str(), nullptr};
    process_.reset(g_subprocess_launcher_spawnv(launcher.get(), argv, nullptr));
    if (process_ != nullptr) {
      g_subprocess_wait_async(
          process_.get(), nullptr,
          [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; },
          exited_.get());
    }
  }
  // A process still running gets SIGTERM and up to ten seconds of main-loop pumping to exit, so a
  // failed test leaves no instance behind.
  ~RunningApp() {
    if (process_ != nullptr && !*exited_) {
      g_subprocess_send_signal(process_.get(), SIGTERM);
      RunUntil([this] { return *exited_; }, 10000);
    }
  }

  bool started() const { return process_ != nullptr; }
  bool WaitForExit(int timeout_ms = 30000) {
    return RunUntil([this] { return *exited_; }, timeout_ms);
  }
  // Read it only after WaitForExit returned true; GLib expects a process that exited normally.
  int exit_status() const { return g_subprocess_get_exit_status(process_.get()); }

 private:
  GObjectPtr<GSubprocess> process_;
  // Outlives this object if the wait completes late.
  std::shared_ptr<bool> exited_ = std::make_shared<bool>(false);
};

bool LogShows(const std::string& path, const std::string& text) {
  return FileExists(path) && ReadFile(path).find(text) != std::string::npos;
}

TEST(AppDelegate, ASecondStartBringsTheRunningWindowForward) {
  TempHome home;
  TempDir logs;
  TestResources resources{"index.html"};
  const std::string first_log = logs.path() + "/first.log";
  RunningApp first(resources.path(), first_log);
  ASSERT_TRUE(first.started());
  // "setBottomNet" in the first log shows its page reached the page-loaded step; a first start is
  // given up to a minute.
  ASSERT_TRUE(RunUntil([&] { return LogShows(first_log, "setBottomNet"); }, 60000))
      << ReadFile(first_log);

  RunningApp second(resources.path(), logs.path() + "/second.log");
  // The second start must exit within 30 seconds with status 0 rather than stay open, and the
  // first must then log "started again".
  ASSERT_TRUE(second.WaitForExit()) << "the second start opened a window of its own";
  EXPECT_EQ(second.exit_status(), 0);
  EXPECT_TRUE(RunUntil([&] { return LogShows(first_log, "started again"); }))
      << ReadFile(first_log);
}

TEST(AppDelegate, WithoutASessionBusTheWindowStillOpens) {
  TempHome home;
  TempDir logs;
  TestResources resources{"index.html"};
  const std::string log = logs.path() + "/alone.log";
  // The bus address names a socket that does not exist in the log folder, so no session bus can be
  // reached, yet the page-loaded step must still appear.
  RunningApp alone(resources.path(), log,
                   {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + logs.path() + "/no-bus"},
                    {"XDG_RUNTIME_DIR", logs.path()}});
  ASSERT_TRUE(alone.started());
  EXPECT_TRUE(RunUntil([&] { return LogShows(log, "setBottomNet"); }, 60000)) << ReadFile(log);
}

}  // namespace
}  // namespace tarnivel::testing
