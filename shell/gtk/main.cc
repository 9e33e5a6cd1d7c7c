// tarnivel [--resources DIR]: the assistant's window.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/linux/linux_services.h"
#include "platform/main_thread.h"
#include "platform/program_info.h"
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
