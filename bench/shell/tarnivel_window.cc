// bench-tarnivel-window --startup|--roundtrips RESOURCES: the assistant's own window (the
// application, the view controller, both channels), watched the same way as the bare program.
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>

#include "base/main_thread.h"
#include "bench/shell/bench_harness.h"
#include "platform/linux/linux_services.h"
#include "shell/gtk/app_delegate.h"
#include "shell/gtk/gtk_message_boxes.h"

namespace {

struct Watcher {
  tarnivel::gtk::AppDelegate* delegate;
  tarnivel::bench::Mode mode;
};

// Runs before any event of the page can arrive: activation (and so the load sequence) happens
// inside g_application_run before its loop turns.
gboolean WatchOnceCreated(gpointer data) {
  auto* watcher = static_cast<Watcher*>(data);
  WebKitWebView* view = watcher->delegate->host().web_view();
  if (view == nullptr) return G_SOURCE_CONTINUE;
  tarnivel::bench::Watch(view, watcher->mode);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  tarnivel::bench::Mode mode;
  if (argc != 3 || !tarnivel::bench::ParseMode(argv[1], mode)) {
    std::fprintf(stderr, "usage: bench-tarnivel-window --startup|--roundtrips RESOURCES\n");
    return 2;
  }
  tarnivel::BindMainThread();
  tarnivel::platform::Services services =
      tarnivel::platform::LinuxServices(std::make_shared<tarnivel::gtk::GtkMessageBoxes>());

  tarnivel::gtk::AppDelegate delegate({.resources_dir = argv[2]}, services);
  Watcher watcher{&delegate, mode};
  g_idle_add_full(G_PRIORITY_HIGH, WatchOnceCreated, &watcher, nullptr);
  return delegate.Run(argv[0]);
}
