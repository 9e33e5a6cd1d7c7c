// tarnivel-bridge: the core driven headless through JSON lines on standard input and output.
#pragma once

#include <json/value.h>

#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/services.h"
#include "shell/headless/event_writer.h"
#include "shell/headless/headless_services.h"
#include "shell/view_controller.h"
#include "ukey/certificate_report.h"

namespace tarnivel::headless {

struct DriverOptions {
  std::string resources_dir;  // empty: the installation's
  bool load = true;           // run the window's load sequence and page-loaded steps at start
  int idle_seconds = 30;      // bound on finishing pending work after the end of input
  std::string installed_executable;    // the self-update's executable template; empty: the build's
  std::vector<SkfDriver> skf_drivers;  // replaces the vendors' driver table when not empty
};

// Parses the command line; false (with a message on standard error) for a bad one.
bool ParseDriverOptions(int argc, char** argv, DriverOptions& options);

class HeadlessDriver {
 public:
  // Runs with `services`, whose message boxes and desktop it replaces with its own stand-ins.
  HeadlessDriver(EventWriter& events, const DriverOptions& options, platform::Services services);
  ~HeadlessDriver();
  HeadlessDriver(const HeadlessDriver&) = delete;
  HeadlessDriver& operator=(const HeadlessDriver&) = delete;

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
  HeadlessPageHost host_;
  std::shared_ptr<HeadlessMessageBoxes> boxes_;
  platform::Services services_;
  ViewController controller_;
  // Reads standard input until its end; joined once the end has been reached.
  std::thread reader_;

  std::deque<std::string> queue_;
  bool input_ended_ = false;
  bool processing_ = false;
  bool waiting_ = false;  // inside a {"run": MS} pause
};

}  // namespace tarnivel::headless
