// The driver's standard output: one compact JSON object per line, in the order events happen.
#pragma once

#include <json/value.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "base/stdio_file.h"

namespace tarnivel::headless {

class EventWriter {
 public:
  // Takes over the process's standard output for events and points file descriptor 1 at
  // standard error, so that diagnostics printed anywhere in the core never mix with events.
  EventWriter();
  ~EventWriter();
  EventWriter(const EventWriter&) = delete;
  EventWriter& operator=(const EventWriter&) = delete;

  void Write(const Json::Value& event);
  void Flush();

 private:
  std::mutex mutex_;
  FilePtr out_;
};

}  // namespace tarnivel::headless
