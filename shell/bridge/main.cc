// tarnivel-bridge [--resources DIR] [--no-load] [--idle SECONDS] [--installed-executable PATH]
#include <unistd.h>

#include <cstdio>

#include "platform/linux/linux_services.h"
#include "platform/main_thread.h"
#include "shell/bridge/bridge_driver.h"

int main(int argc, char** argv) {
  tarnivel::bridge::DriverOptions options;
  if (!tarnivel::bridge::ParseDriverOptions(argc, argv, options)) return 2;

  tarnivel::platform::BindMainThread();
  tarnivel::platform::InstallLinuxServices();
  tarnivel::bridge::EventWriter events;
  tarnivel::bridge::BridgeDriver driver(events, options);
  const int status = driver.Run();
  // Key watchers and install threads run for the whole process; leave without tearing down the
  // state they may still touch.
  std::fflush(nullptr);
  _exit(status);
}
