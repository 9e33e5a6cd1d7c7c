// The window's content: it loads the page, connects both bridge channels, and is the page every
// subsystem talks to. It knows the web view only through PageHost, so the same controller runs in
// the WebKitGTK window and in tarnivel-bridge. Its operations that the subsystems implement are
// one-line forwards to them.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "page/page.h"
#include "platform/services.h"
#include "repair/progress.h"
#include "shell/page_host.h"
#include "ukey/usb_key_monitor.h"
#include "update/self_update.h"

namespace tarnivel {

class RepairQueue;

class ViewController final : public Page, public ProGress {
 public:
  // `host` shows the page and `services` are the platform's; both outlive the controller.
  ViewController(PageHost& host, platform::Services& services);
  // dealloc: ends the key watchers and waits for running installs, then releases the SKF driver
  // bindings.
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // The load sequence, once, when the window's content is loaded.
  void viewDidLoad();
  // After every completed load of the page, reloads included.
  void webView_didFinishNavigation();

  // Script message channel entry (main thread).
  void userContentController_didReceiveScriptMessage(const std::string& handler_name,
                                                     const Json::Value& body);
  // Prompt channel entry (main thread). `answer` is called exactly once before this returns;
  // std::nullopt reaches the page as null.
  void webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
      const std::optional<std::string>& prompt, const std::optional<std::string>& default_text,
      const std::function<void(const std::optional<std::string>&)>& answer);
  // The page's alert: a modal dialog with one button titled in the stored language.
  void webView_runJavaScriptAlertPanelWithMessage(const std::string& message);
  // The page's confirm: answered false at once, no dialog.
  bool webView_runJavaScriptConfirmPanelWithMessage(const std::string& message);

  // Page: scripts go to the web view as valid UTF-8.
  void Perform(const std::string& script) override;
  void Perform(const std::string& script, std::function<void(bool)> completion) override;
  std::string WebEngineVersion() const override;

  // Evaluates a page-callback text in the page, ignoring the result (main thread).
  void _perform(const std::string& script);

  // Forwards to the subsystems.
  void GetXml();
  void UpdateFile_withParam(const std::string& url, const RepairOrder& order);
  void UpdateFile_single_withParam(const std::string& url, const RepairOrder& order);
  void postPro_with(double fraction, const RepairOrder& order) override;
  void OCServiceWorkerThread(const RepairOrder& order);
  void OCServiceWorkerThreadSingle(const RepairOrder& order);
  bool connectedToInternet();
  void uninstall(const std::string& package_name);

  PageHost& host() { return host_; }

  // What the bridge channels hand to the subsystems' handlers.
  platform::Services& services() { return services_; }
  RepairQueue& repair_queue() { return *repair_queue_; }
  KeyWatchers key_watchers() { return {*this, services_.usb_devices}; }
  SelfUpdateServices self_update_services() {
    return {services_.message_boxes, services_.desktop, this};
  }

 private:
  PageHost& host_;
  platform::Services& services_;
  std::unique_ptr<RepairQueue> repair_queue_;
};

// Process-wide values of the window (main thread).
extern ViewController* g_control;  // the window's controller, set by the load sequence
extern PageHost* g_wk;             // the web view, set by the load sequence

}  // namespace tarnivel
