/*
 * Implements the headless window services on the EventWriter. Evaluated scripts and message boxes
 * become JSON events, and desktop opens become {"open": target}. The driver queues box answers,
 * and Show takes them in order under the mutex.
 */
#include "shell/headless/headless_services.h"

#include <glib.h>

#include "base/glib_handles.h"
#include "base/main_thread.h"

namespace tarnivel::headless {

void HeadlessPageHost::LoadPage(const std::string& file_uri) {
  const GCharPtr path(g_filename_from_uri(file_uri.c_str(), nullptr, nullptr));
  // A page counts as loaded only when the URI becomes a local path to a regular file. A non-file
  // URI or a missing file leaves this false.
  page_loaded_ = path && g_file_test(path.get(), G_FILE_TEST_IS_REGULAR);
}

void HeadlessPageHost::EvaluateScript(const std::string& script,
                                      std::function<void(bool)> completion) {
  Json::Value event(Json::objectValue);
  event["callback"] = script;
  events_.Write(event);
  // As in the web view, the completion arrives later on the main thread.
  PostToMainThread([completion = std::move(completion)] { completion(true); });
}

void HeadlessMessageBoxes::QueueAnswer(int result) {
  std::lock_guard lock(mutex_);
  answers_.push_back(result);
}

int HeadlessMessageBoxes::Show(const std::string& title, const std::string& text,
                               const std::vector<std::string>& buttons) {
  // With no queued answer, the first button is chosen. A box with no buttons still turns this into
  // 0.
  int result = 1;
  {
    std::lock_guard lock(mutex_);
    if (!answers_.empty()) {
      result = answers_.front();
      answers_.pop_front();
    }
  }
  // An answer naming no button of this box counts as the box closed without a choice.
  if (result < 1 || result > static_cast<int>(buttons.size())) result = 0;

  Json::Value box(Json::objectValue);
  box["title"] = title;
  box["text"] = text;
  box["buttons"] = Json::Value(Json::arrayValue);
  for (const std::string& button : buttons) box["buttons"].append(button);
  Json::Value event(Json::objectValue);
  event["box"] = box;
  event["result"] = result;
  events_.Write(event);
  // The event keeps the 1-based result, with 0 for none, while the caller gets a 0-based index: 2
  // becomes 1, and 0 becomes -1.
  return result - 1;
}

void HeadlessDesktop::Report(const std::string& target) {
  Json::Value event(Json::objectValue);
  event["open"] = target;
  events_.Write(event);
}

}  // namespace tarnivel::headless
