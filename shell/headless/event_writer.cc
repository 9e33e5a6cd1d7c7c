/*
 * Keeps events apart from diagnostics. Events go to a private stream on the original standard
 * output, while descriptor 1 is pointed at standard error. Write prints each event as one compact
 * UTF-8 line under the mutex and flushes it at once.
 */
#include "shell/headless/event_writer.h"

#include <json/writer.h>
#include <unistd.h>

#include <string>

namespace tarnivel::headless {

EventWriter::EventWriter() {
  // Text already buffered for stdout is flushed to the original stream before that stream is
  // moved.
  std::fflush(stdout);
  int events_fd = dup(STDOUT_FILENO);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  out_.reset(fdopen(events_fd, "w"));
}

EventWriter::~EventWriter() = default;

void EventWriter::Write(const Json::Value& event) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  const std::string line = Json::writeString(builder, event);
  std::lock_guard lock(mutex_);
  if (out_ == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), out_.get());
  std::fputc('\n', out_.get());
  std::fflush(out_.get());
}

void EventWriter::Flush() {
  std::lock_guard lock(mutex_);
  if (out_ != nullptr) std::fflush(out_.get());
}

}  // namespace tarnivel::headless
