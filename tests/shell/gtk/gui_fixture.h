// A real WebKitGTK window for the tests: the view controller and its page host in a GtkWindow,
// driven by pumping GLib's main context until what a test waits for has happened.
#pragma once

#include <gtk/gtk.h>
#include <json/value.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/services.h"
#include "shell/gtk/gtk_handles.h"
#include "shell/gtk/webkit_page_host.h"
#include "shell/view_controller.h"
#include "tests/support/quiet_services.h"
#include "tests/support/temp_home.h"

namespace tarnivel::testing {

// Pumps the default main context until `done` holds or `timeout_ms` has passed; returns `done`.
bool RunUntil(const std::function<bool()>& done, int timeout_ms = 20000);

// Starts GTK once for the test process (the wrapper provides the display).
void EnsureGtk();

// A resources folder holding the given page files under resource/ (names relative to
// tests/shell/gtk/pages), the first of them as index.html.
class TestResources {
 public:
  explicit TestResources(std::initializer_list<std::string> page_files);
  const std::string& path() const { return dir_.path(); }
  std::string PageUri(const std::string& file) const;

 private:
  TempDir dir_;
};

// A string property of `object`; "" when it is unset.
std::string StringProperty(gpointer object, const char* name);

// One key press and release, delivered to the window the way GTK hands the keyboard's events
// to the focused widget (Xvfb has no window manager to give the window the X focus).
void SendKey(GtkWidget* window, guint keyval, GdkModifierType modifiers = GdkModifierType(0));

// The desktop's dark preference, for as long as the object lives. WebKitGTK tells the page
// prefers-color-scheme: dark when GTK's setting gtk-application-prefer-dark-theme is on (as with
// a dark theme variant such as GTK_THEME=Adwaita:dark), and follows a change at once.
class PreferredColorScheme {
 public:
  explicit PreferredColorScheme(bool dark);
  ~PreferredColorScheme();
  PreferredColorScheme(const PreferredColorScheme&) = delete;
  PreferredColorScheme& operator=(const PreferredColorScheme&) = delete;

 private:
  gboolean before_ = FALSE;
};

class PageWindow {
 public:
  // Runs the load sequence with the resources folder `resources` and waits for the first load.
  explicit PageWindow(const std::string& resources, platform::Services services = QuietServices());
  ~PageWindow();

  WebKitWebView* view() const { return host_.web_view(); }
  GtkWidget* window() const { return window_.get(); }
  ViewController& controller() { return *controller_; }
  int finished_loads() const { return finished_loads_; }

  // Evaluates `expression` in the page and returns JSON.stringify of its value (null when it
  // failed).
  Json::Value Evaluate(const std::string& expression);
  // The page callbacks the test page has recorded, as [[name, [args]], ...].
  Json::Value Received() { return Evaluate("received"); }
  // Waits until the test page has recorded at least `count` callbacks.
  bool WaitForReceived(unsigned count);
  // Waits until the page's prefers-color-scheme is dark (or light).
  bool WaitForColorScheme(bool dark);

 private:
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  platform::Services services_;
  gtk::WebKitPageHost host_;
  std::unique_ptr<ViewController> controller_;
  gtk::ToplevelPtr window_;
  int finished_loads_ = 0;
};

}  // namespace tarnivel::testing
