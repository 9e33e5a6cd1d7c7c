// tarnivel-demo [--folder DIR] [--tour SCREENSHOT_DIR] [--pace-ms N]
//
// The bundled demo: builds a demo bank in DIR (a catalogue key pair, a signing key pair, packages,
// a sealed and signed catalogue and a scratch dpkg root), serves it on the loopback interface, and
// starts the assistant's window on it with per-user folders inside DIR, so that the real settings
// and package database are never touched. With --tour the window runs in this process and is driven
// through a check and a repair, saving screenshots into SCREENSHOT_DIR; without it the window opens
// for the user and the demo ends when it is closed.
#include <glib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "base/glib_handles.h"
#include "base/main_thread.h"
#include "base/paths.h"
#include "demo/demo_server.h"
#include "demo/demo_tour.h"
#include "demo/demo_world.h"
#include "demo/narration.h"
#include "platform/linux/linux_services.h"
#include "settings/settings_store.h"
#include "shell/gtk/app_delegate.h"
#include "shell/gtk/gtk_message_boxes.h"

namespace {

namespace fs = std::filesystem;
using tarnivel::demo::DemoServer;
using tarnivel::demo::DemoWorld;

constexpr char kUsage[] =
    "usage: tarnivel-demo [--folder DIR] [--tour SCREENSHOT_DIR] [--pace-ms N]\n";

struct DemoOptions {
  std::string folder;
  std::optional<std::string> tour_dir;
  unsigned pace_ms = 40;
};

bool ParseOptions(int argc, char** argv, DemoOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--folder" && i + 1 < argc) {
      options.folder = argv[++i];
    } else if (argument == "--tour" && i + 1 < argc) {
      options.tour_dir = argv[++i];
    } else if (argument == "--pace-ms" && i + 1 < argc) {
      options.pace_ms = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      std::cerr << kUsage;
      return false;
    }
  }
  return true;
}

// Points HOME and the XDG folders into the demo's folder before anything reads them.
void UseDemoHome(const std::string& folder) {
  const std::string home = folder + "/home";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
  setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
}

// The assistant's window beside this program, opened for the user; returns its exit status.
int OpenWindow(const std::string& resources) {
  const std::string window =
      fs::path(tarnivel::paths::RunningExecutablePath()).parent_path().string() + "/tarnivel";
  std::string resources_copy = resources;
  char* argv[] = {const_cast<char*>(window.c_str()), const_cast<char*>("--resources"),
                  resources_copy.data(), nullptr};
  gint status = 0;
  tarnivel::GErrorPtr error;
  // The window goes with the demo: without its server and folder it would show nothing true.
  auto end_with_demo = [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); };
  if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_CHILD_INHERITS_STDIN, end_with_demo, nullptr,
                    nullptr, nullptr, &status, error.out())) {
    tarnivel::demo::Complain("tarnivel-demo: cannot start " + window + ": " + error.message());
    return 1;
  }
  return g_spawn_check_wait_status(status, nullptr) ? 0 : 1;
}

// Starts the tour once the application has made its window (from the main loop).
struct TourLauncher {
  tarnivel::gtk::AppDelegate& delegate;
  std::string screenshot_dir;
  std::unique_ptr<tarnivel::demo::Tour> tour;
  bool ok = false;

  static gboolean Launch(gpointer self) {
    static_cast<TourLauncher*>(self)->Begin();
    return G_SOURCE_REMOVE;
  }

  void Begin() {
    GApplication* application = G_APPLICATION(delegate.application());
    if (delegate.window() == nullptr || delegate.host().web_view() == nullptr) {
      tarnivel::demo::Complain("tarnivel-demo: the window has no web view");
      g_application_quit(application);
      return;
    }
    tour = std::make_unique<tarnivel::demo::Tour>(
        GTK_WIDGET(delegate.window()), delegate.host().web_view(),
        tarnivel::demo::DemoTourStops(tarnivel::demo::kMissingType), screenshot_dir,
        [this, application](bool reached) {
          ok = reached;
          g_application_quit(application);
        });
    tour->Start();
  }
};

// The page's web process draws on the same display as the window but is not ended with this
// process: left to notice on its own, it outlives the demo by a moment, and the X server that
// headless.sh stops right after the demo is then torn away under it ("XIO: fatal IO error 11").
// Ending it here, after the tour, ends the window's last client of the display first.
void EndWebProcess(tarnivel::gtk::AppDelegate& delegate) {
  if (WebKitWebView* view = delegate.host().web_view()) webkit_web_view_terminate_web_process(view);
}

// The window in this process, driven through the tour.
int RunTour(const std::string& resources, const std::string& screenshot_dir) {
  tarnivel::BindMainThread();
  tarnivel::platform::Services services =
      tarnivel::platform::LinuxServices(std::make_shared<tarnivel::gtk::GtkMessageBoxes>());

  tarnivel::gtk::ShellOptions options;
  options.resources_dir = resources;
  options.application_id = "org.tarnivel.Demo";
  options.unique = false;
  tarnivel::gtk::AppDelegate delegate(options, services);
  TourLauncher launcher{delegate, screenshot_dir, nullptr};
  g_idle_add_full(G_PRIORITY_LOW, TourLauncher::Launch, &launcher, nullptr);
  delegate.Run("tarnivel-demo");
  EndWebProcess(delegate);
  if (launcher.tour) {
    for (const std::string& path : launcher.tour->screenshots()) {
      tarnivel::demo::Say("screenshot: " + path);
    }
  }
  return launcher.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  DemoOptions options;
  if (!ParseOptions(argc, argv, options)) return 2;
  if (options.folder.empty()) {
    tarnivel::GErrorPtr error;
    tarnivel::GCharPtr made(g_dir_make_tmp("tarnivel-demo-XXXXXX", error.out()));
    if (!made) {
      tarnivel::demo::Complain(std::string("tarnivel-demo: ") + error.message());
      return 1;
    }
    options.folder = made.get();
  }
  fs::create_directories(options.folder);
  options.folder = fs::canonical(options.folder).string();
  UseDemoHome(options.folder);

  if (options.tour_dir) {
    // The window's diagnostics would bury the tour's few lines: they go to a log beside the
    // screenshots.
    fs::create_directories(*options.tour_dir);
    const std::string log = *options.tour_dir + "/tarnivel-demo.log";
    if (tarnivel::demo::SendDiagnosticsTo(log)) tarnivel::demo::Say("demo: diagnostics in " + log);
  }

  int status = 1;
  try {
    const std::string page = tarnivel::paths::DiscoverResourcesDir();
    DemoServer server(options.folder + "/www", {64 * 1024, options.pace_ms});
    DemoWorld world(options.folder, page, server.BaseUrl());
    tarnivel::ModifyType("configurl", world.catalogue_url());
    setenv("TARNIVEL_DPKG_ROOT", world.dpkg_root().c_str(), 1);
    tarnivel::demo::Say("demo: folder " + world.folder());
    tarnivel::demo::Say("demo: catalogue " + world.catalogue_url() + ", signed (" +
                        world.catalogue_url() + ".sig)");
    tarnivel::demo::Say("demo: scratch dpkg root " + world.dpkg_root());
    status = options.tour_dir ? RunTour(world.resources_dir(), *options.tour_dir)
                              : OpenWindow(world.resources_dir());
  } catch (const std::exception& error) {
    tarnivel::demo::Complain(std::string("tarnivel-demo: ") + error.what());
    status = 1;
  }
  // Key watchers and install threads of the window run for the whole process: leave without
  // tearing down the state they may still touch (the server has stopped already).
  std::fflush(nullptr);
  _exit(status);
}
