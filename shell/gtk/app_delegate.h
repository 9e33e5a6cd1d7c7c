// The application: one window holding the page, a status-bar item, and the rules for reopening
// and closing. Built on GtkApplication, so that a second start brings the running window forward.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/services.h"
#include "shell/gtk/status_item.h"
#include "shell/gtk/webkit_page_host.h"
#include "shell/view_controller.h"

namespace tarnivel::gtk {

struct ShellOptions {
  std::string resources_dir;  // empty: the installation's
  std::string application_id = "org.tarnivel.Tarnivel";
  bool unique = true;  // false: never hand over to a running instance
};

// Reads `tarnivel [--resources DIR]`; false (with a message on standard error) for anything else.
bool ParseShellOptions(int argc, char** argv, ShellOptions& options);

class AppDelegate {
 public:
  // `services` outlive the delegate.
  AppDelegate(ShellOptions options, platform::Services& services);
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Hands the process to GTK's main loop until the window has closed; returns the exit status.
  // `program_name` is argv[0].
  int Run(const char* program_name);

  // Brings the window to the front without leaving it above other windows for good.
  void statusOnClick();
  // The assistant was started again while running.
  void applicationShouldHandleReopen();

  GtkApplication* application() const { return application_.get(); }
  GtkWindow* window() const { return window_; }
  WebKitPageHost& host() { return host_; }
  ViewController* controller() const { return controller_.get(); }
  StatusItem& status_item() { return status_item_; }

 private:
  static void OnActivate(GtkApplication* application, gpointer self);
  static void OnWindowRemoved(GtkApplication* application, GtkWindow* window, gpointer self);
  static void OnWindowRealized(GtkWidget* window, gpointer self);

  void CreateWindow();
  void applicationDidFinishLaunching();
  void BringWindowToFront();

  ShellOptions options_;
  platform::Services& services_;
  GObjectPtr<GtkApplication> application_;
  WebKitPageHost host_;
  std::unique_ptr<ViewController> controller_;
  StatusItem status_item_;
  GtkWindow* window_ = nullptr;  // owned by the application while it is open
  bool launched_ = false;
};

}  // namespace tarnivel::gtk
