// tarnivel-bridge [--resources DIR] [--no-load] [--idle SECONDS] [--installed-executable PATH]
//                 [--skf-driver CODE=LIBRARY]...
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/linux/linux_services.h"
#include "platform/main_thread.h"
#include "platform/program_info.h"
#include "shell/bridge/bridge_driver.h"

namespace {

// The default idle time is read from a fresh DriverOptions, so the help text follows any change to
// it.
std::string Help() {
  return "usage: tarnivel-bridge [--resources DIR] [--no-load] [--idle SECONDS]\n"
         "                       [--installed-executable PATH] [--skf-driver CODE=LIBRARY]...\n"
         "Runs the assistant without a window: the page's requests as JSON lines on\n"
         "standard input, the assistant's answers and page callbacks as JSON lines on\n"
         "standard output.\n"
         "\n"
         "  --resources DIR              the resources folder DIR, not the installed one\n"
         "  --no-load                    skip the window's load sequence at start\n"
         "  --idle SECONDS               after the end of input, wait at most SECONDS\n"
         "                               for pending work (default " +
         std::to_string(tarnivel::bridge::DriverOptions{}.idle_seconds) +
         ")\n"
         "  --installed-executable PATH  the executable the self-update examines;\n"
         "                               {local} stands for the catalogue's local name\n"
         "  --skf-driver CODE=LIBRARY    read keys of type CODE with the SKF driver\n"
         "                               LIBRARY, not the vendors' (repeatable)\n"
         "  --help                       print this help and exit\n"
         "  --version                    print the version and exit\n"
         "\n"
         "See tarnivel-bridge(1) for the requests and events.\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version are answered first, with the status handed back, before any option parsing or
  // thread binding.
  if (auto status = tarnivel::AnswerHelpOrVersion(argc, argv, "tarnivel-bridge", Help())) {
    return *status;
  }
  tarnivel::bridge::DriverOptions options;
  // A bad command line ends with status 2 after ParseDriverOptions has written its message.
  if (!tarnivel::bridge::ParseDriverOptions(argc, argv, options)) return 2;

  // The calling thread is bound as the main thread before services are installed and the driver is
  // built.
  tarnivel::platform::BindMainThread();
  tarnivel::platform::InstallLinuxServices();
  tarnivel::bridge::EventWriter events;
  tarnivel::bridge::BridgeDriver driver(events, options);
  // Run blocks until standard input has ended and the pending work after it is done, bounded by
  // the idle seconds.
  const int status = driver.Run();
  // Key watchers and install threads run for the whole process; leave without tearing down the
  // state they may still touch.
  std::fflush(nullptr);
  // _exit skips exit handlers and static destructors and does not flush stdio, so the flush above
  // is what gets the last JSON lines onto standard output.
  _exit(status);
}
