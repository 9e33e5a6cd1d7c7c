// tarnivel-bridge: the core driven headless through JSON lines on standard input and output.
#pragma once

#include <json/value.h>

#include <deque>
#include <string>

#include "shell/bridge/bridge_services.h"
#include "shell/bridge/event_writer.h"
#include "shell/view_controller.h"

namespace tarnivel::bridge {

struct DriverOptions {
  std::string resources_dir;  // empty: the installation's
  bool load = true;           // run the window's load sequence and page-loaded steps at start
  int idle_seconds = 30;      // bound on finishing pending work after the end of input
  std::string installed_executable;  // the self-update's executable template; empty: the build's
};

// Parses the command line; false (with a message on standard error) for a bad one.
bool ParseDriverOptions(int argc, char** argv, DriverOptions& options);

class BridgeDriver {
 public:
  BridgeDriver(EventWriter& events, const DriverOptions& options);

  // Runs until the end of standard input and the pending work after it; returns the exit status.
  int Run();

 private:
  void Start();
  void Enqueue(std::string line);
  void EndOfInput();
  void ProcessQueue();
  void Handle(const std::string& line);
  void HandleRequest(const Json::Value& request);
  void Finish();

  EventWriter& events_;
  DriverOptions options_;
  BridgePageHost host_;
  BridgeMessageBoxes* boxes_ = nullptr;
  ViewController controller_;

  std::deque<std::string> queue_;
  bool input_ended_ = false;
  bool processing_ = false;
  bool waiting_ = false;  // inside a {"run": MS} pause
};

}  // namespace tarnivel::bridge
