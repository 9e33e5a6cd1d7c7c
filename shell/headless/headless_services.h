// The headless driver's stand-ins for the window: the page host prints every script it is
// handed, message boxes are answered from a queue, and files and URIs are reported, not opened.
#pragma once

#include <deque>
#include <mutex>
#include <string>

#include "platform/desktop.h"
#include "platform/message_box.h"
#include "shell/headless/event_writer.h"
#include "shell/page_host.h"

namespace tarnivel::headless {

class HeadlessPageHost final : public PageHost {
 public:
  explicit HeadlessPageHost(EventWriter& events) : events_(events) {}

  bool CreateWebView() override { return true; }
  void LoadPage(const std::string& file_uri) override;
  void EvaluateScript(const std::string& script, std::function<void(bool)> completion) override;
  void ShowAlert(const std::string&, const std::string&) override {}
  std::string WebEngineVersion() const override { return {}; }

  // Whether the last LoadPage found a page to load.
  bool page_loaded() const { return page_loaded_; }

 private:
  EventWriter& events_;
  bool page_loaded_ = false;
};

class HeadlessMessageBoxes final : public platform::MessageBoxes {
 public:
  explicit HeadlessMessageBoxes(EventWriter& events) : events_(events) {}

  // Queues the result (1, 2, 3 or 0) of the next box.
  void QueueAnswer(int result);
  int Show(const std::string& title, const std::string& text,
           const std::vector<std::string>& buttons) override;

 private:
  EventWriter& events_;
  std::mutex mutex_;
  std::deque<int> answers_;
};

class HeadlessDesktop final : public platform::Desktop {
 public:
  explicit HeadlessDesktop(EventWriter& events) : events_(events) {}

  void OpenUri(const std::string& uri) override { Report(uri); }
  void OpenFile(const std::string& path) override { Report(path); }
  void OpenInTextEditor(const std::string& path) override { Report(path); }

 private:
  void Report(const std::string& target);
  EventWriter& events_;
};

}  // namespace tarnivel::headless
