// tarnivel [--resources DIR]: the assistant's window.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/linux/linux_services.h"
#include "platform/main_thread.h"
#include "shell/gtk/app_delegate.h"
#include "shell/gtk/gtk_message_boxes.h"

int main(int argc, char** argv) {
  tarnivel::gtk::ShellOptions options;
  if (!tarnivel::gtk::ParseShellOptions(argc, argv, options)) return 2;

  tarnivel::platform::BindMainThread();
  tarnivel::platform::InstallLinuxServices();
  tarnivel::platform::InstallMessageBoxes(std::make_unique<tarnivel::gtk::GtkMessageBoxes>());

  int status = 0;
  {
    tarnivel::gtk::AppDelegate delegate(options);
    status = delegate.Run(argv[0]);
  }
  // Key watchers and install threads run for the whole process; leave without tearing down the
  // state they may still touch.
  std::fflush(nullptr);
  _exit(status);
}
