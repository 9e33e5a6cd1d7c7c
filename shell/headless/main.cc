// tarnivel-bridge [--resources DIR] [--no-load] [--idle SECONDS] [--installed-executable PATH]
//                 [--skf-driver CODE=LIBRARY]...
#include <cstdio>
#include <string>

#include "base/main_thread.h"
#include "base/program_info.h"
#include "platform/linux/linux_services.h"
#include "shell/headless/headless_driver.h"

namespace {

// The default shown for --idle comes from a value-initialised DriverOptions, so the help text
// follows any change to that default.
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
         std::to_string(tarnivel::headless::DriverOptions{}.idle_seconds) +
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
  // --help and --version are answered first, because ParseDriverOptions treats both as unknown and
  // would print the usage and fail.
  if (auto status = tarnivel::AnswerHelpOrVersion(argc, argv, "tarnivel-bridge", Help())) {
    return *status;
  }
  tarnivel::headless::DriverOptions options;
  // A bad command line exits with status 2, before stdout is redirected or any thread starts.
  if (!tarnivel::headless::ParseDriverOptions(argc, argv, options)) return 2;

  // Runs before the event writer and the driver exist. Tasks posted with PostToMainThread, such as
  // queued lines and script completions, are meant for this thread, which later runs the driver's
  // main loop.
  tarnivel::BindMainThread();
  // From here descriptor 1 is standard error. Events go only through this writer, which outlives
  // the driver's scope below.
  tarnivel::headless::EventWriter events;
  int status = 0;
  {
    // The driver's own message boxes replace these once it runs.
    tarnivel::headless::HeadlessDriver driver(events, options,
                                              tarnivel::platform::LinuxServices(nullptr));
    // Leaving the inner scope destroys the driver, joining its reader thread if needed, before the
    // final flush.
    status = driver.Run();
  }
  // Flushes every open output stream, including stdio output written outside the event writer.
  std::fflush(nullptr);
  return status;
}
