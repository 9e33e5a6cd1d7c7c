// tarnivel [--resources DIR]: the assistant's window.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "base/main_thread.h"
#include "platform/linux/linux_services.h"
#include "shell/gtk/app_delegate.h"
#include "shell/gtk/gtk_message_boxes.h"

int main(int argc, char** argv) {
  tarnivel::gtk::ShellOptions options;
  if (!tarnivel::gtk::ParseShellOptions(argc, argv, options)) return 2;

  tarnivel::BindMainThread();
  tarnivel::platform::Services services =
      tarnivel::platform::LinuxServices(std::make_shared<tarnivel::gtk::GtkMessageBoxes>());

  int status = 0;
  {
    // Letting the delegate go ends the controller, which ends our own threads (key watchers,
    // installs) before this block is left.
    tarnivel::gtk::AppDelegate delegate(options, services);
    status = delegate.Run(argv[0]);
  }
  // What still runs now is GTK's and WebKitGTK's: the web process connection, GDBus and GIO
  // worker threads, their caches for the process. Their libraries are not made to be torn down
  // by exit handlers under those threads, so the process ends without running them.
  std::fflush(nullptr);
  _exit(status);
}
