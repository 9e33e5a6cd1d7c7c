// tarnivel-bridge [--resources DIR] [--no-load] [--idle SECONDS] [--installed-executable PATH]
//                 [--skf-driver CODE=LIBRARY]...
#include <cstdio>

#include "base/main_thread.h"
#include "platform/linux/linux_services.h"
#include "shell/headless/headless_driver.h"

int main(int argc, char** argv) {
  tarnivel::headless::DriverOptions options;
  if (!tarnivel::headless::ParseDriverOptions(argc, argv, options)) return 2;

  tarnivel::BindMainThread();
  tarnivel::headless::EventWriter events;
  int status = 0;
  {
    // The driver's own message boxes replace these once it runs.
    tarnivel::headless::HeadlessDriver driver(events, options,
                                              tarnivel::platform::LinuxServices(nullptr));
    status = driver.Run();
  }
  std::fflush(nullptr);
  return status;
}
