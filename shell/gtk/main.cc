// tarnivel [--resources DIR]: the assistant's window.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "base/main_thread.h"
#include "platform/linux/linux_services.h"
#include "base/program_info.h"
#include "shell/gtk/app_delegate.h"
#include "shell/gtk/gtk_message_boxes.h"

namespace {

constexpr char kHelp[] =
    "usage: tarnivel [--resources DIR]\n"
    "The bank's assistant for online banking: shows the bank's page, checks and\n"
    "repairs the security components online banking needs, reads the bank's USB\n"
    "keys and keeps itself up to date.\n"
    "\n"
    "  --resources DIR  show the page of the resources folder DIR, not the installed one\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "See tarnivel(1).\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before GTK is touched: no display is opened for them.
  if (auto status = tarnivel::AnswerHelpOrVersion(argc, argv, "tarnivel", kHelp)) return *status;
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
