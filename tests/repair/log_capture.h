// Collects the messages logged through GLib's default handler while it lives.
#pragma once

#include <glib.h>

#include <mutex>
#include <string>
#include <vector>

namespace tarnivel::testing {

// While an instance lives, it replaces GLib's default log handler and stores every message. Its
// destructor puts the previous handler back, so captures must end in the reverse order of their
// creation.
class LogCapture {
 public:
  LogCapture() { previous_ = g_log_set_default_handler(&LogCapture::Record, this); }
  ~LogCapture() { g_log_set_default_handler(previous_, nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Matches a substring anywhere in any stored message, not whole messages.
  bool Contains(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const std::string& message : messages_) {
      if (message.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  // The handler may be called from any thread that logs, hence the lock. A null message is stored
  // as empty text.
  static void Record(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
    auto* capture = static_cast<LogCapture*>(self);
    std::lock_guard lock(capture->mutex_);
    capture->messages_.emplace_back(message != nullptr ? message : "");
  }

  GLogFunc previous_ = nullptr;
  // Mutable so that the const Contains can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
};

}  // namespace tarnivel::testing
