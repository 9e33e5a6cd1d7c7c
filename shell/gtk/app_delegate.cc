#include "shell/gtk/app_delegate.h"

#include <iostream>

#include "base/paths.h"
#include "settings/language.h"
#include "shell/app_lifecycle.h"
#include "tarnivel/deployment.h"

namespace tarnivel::gtk {
namespace {

constexpr char kUsage[] = "usage: tarnivel [--resources DIR]\n";

// A session bus that is really there. Without one, GDBus would try to launch a bus of its own
// for the display; the assistant then runs as a plain instance instead.
bool SessionBusAvailable() {
  GErrorPtr error;
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (address == nullptr || g_str_has_prefix(address.get(), "autolaunch:")) return false;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  return bus != nullptr;
}

}  // namespace

bool ParseShellOptions(int argc, char** argv, ShellOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--resources" && i + 1 < argc) {
      options.resources_dir = argv[++i];
    } else {
      std::cerr << kUsage;
      return false;
    }
  }
  return true;
}

AppDelegate::AppDelegate(ShellOptions options, platform::Services& services)
    : options_(std::move(options)), services_(services) {}

AppDelegate::~AppDelegate() {
  // The controller goes first: its release may still reach the page host.
  controller_.reset();
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

int AppDelegate::Run(const char* program_name) {
  if (!options_.resources_dir.empty()) paths::SetResourcesDir(options_.resources_dir);
  const bool unique = options_.unique && SessionBusAvailable();
  application_.reset(
      gtk_application_new(options_.application_id.c_str(),
                          unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE));
  g_signal_connect(application_.get(), "activate", G_CALLBACK(OnActivate), this);
  g_signal_connect(application_.get(), "window-removed", G_CALLBACK(OnWindowRemoved), this);
  // Our own options were read already; GApplication sees none.
  char* arguments[] = {const_cast<char*>(program_name), nullptr};
  return g_application_run(G_APPLICATION(application_.get()), 1, arguments);
}

void AppDelegate::OnActivate(GtkApplication*, gpointer self) {
  auto* delegate = static_cast<AppDelegate*>(self);
  if (!delegate->launched_) {
    delegate->launched_ = true;
    delegate->CreateWindow();
    delegate->applicationDidFinishLaunching();
  } else {
    delegate->applicationShouldHandleReopen();
  }
}

void AppDelegate::CreateWindow() {
  window_ = GTK_WINDOW(gtk_application_window_new(application_.get()));
  gtk_window_set_title(window_, "Tarnivel");
  // The page is laid out for a fixed 800 by 580 frame: the window neither grows nor maximises.
  gtk_window_set_resizable(window_, FALSE);
  const std::string icon = paths::ResourcesDir() + "/App.ico";
  gtk_window_set_icon_from_file(window_, icon.c_str(), nullptr);
  g_signal_connect(window_, "realize", G_CALLBACK(OnWindowRealized), this);

  controller_ = std::make_unique<ViewController>(host_, services_);
  host_.SetController(controller_.get());
  controller_->viewDidLoad();
  if (host_.web_view() != nullptr) {
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(host_.web_view()));
  } else {
    gtk_widget_set_size_request(GTK_WIDGET(window_), kWebViewWidth, kWebViewHeight);
  }
  gtk_widget_show_all(GTK_WIDGET(window_));
}

void AppDelegate::applicationDidFinishLaunching() {
  status_item_.Create(paths::ResourcesDir() + "/App.ico", g_Lang,
                      {.show_window = [this] { statusOnClick(); },
                       .uninstall =
                           [] {
                             if (g_control != nullptr)
                               g_control->uninstall(deployment::kPackageName);
                           }});
}

void AppDelegate::OnWindowRealized(GtkWidget* window, gpointer) {
  // Window managers that draw their own frame take the missing maximise function from here.
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window != nullptr) {
    gdk_window_set_functions(gdk_window,
                             static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
  }
}

void AppDelegate::BringWindowToFront() {
  if (window_ == nullptr) return;
  guint32 timestamp = gtk_get_current_event_time();
  gtk_window_present_with_time(window_, timestamp);
}

void AppDelegate::statusOnClick() {
  if (window_ == nullptr) return;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  const bool was_above =
      gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ABOVE) != 0;
  // Lifted above every normal window for the moment it comes forward, then back to its layer.
  gtk_window_set_keep_above(window_, TRUE);
  BringWindowToFront();
  gtk_window_set_keep_above(window_, was_above);
}

void AppDelegate::applicationShouldHandleReopen() {
  g_debug("started again: bringing the window to the front");
  BringWindowToFront();
}

void AppDelegate::OnWindowRemoved(GtkApplication* application, GtkWindow* window, gpointer self) {
  auto* delegate = static_cast<AppDelegate*>(self);
  if (window != delegate->window_) return;
  delegate->window_ = nullptr;
  if (applicationShouldTerminateAfterLastWindowClosed()) {
    g_application_quit(G_APPLICATION(application));
  }
}

}  // namespace tarnivel::gtk
