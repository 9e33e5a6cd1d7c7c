// The window's content: it loads the page, connects both bridge channels, and is the object every
// other subsystem reaches when it has to talk to the page. It knows the page only through
// PageHost, so the same controller runs in the WebKitGTK window and in tarnivel-bridge.
#pragma once

#include <json/value.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/page_host.h"
#include "repair/progress.h"
#include "shell/text_dictionary.h"

namespace tarnivel {

class ViewController : public ProGress {
 public:
  explicit ViewController(PageHost& host);
  ~ViewController() override;  // dealloc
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

  // Evaluates a page-callback text in the page, ignoring the result. Main thread only; other
  // threads use performOnMainThread.
  void _perform(const std::string& script);
  // Hands `script` to the main thread's _perform and waits until it has run there.
  void performOnMainThread(const std::string& script);
  // Evaluates the certificate-report callback, logging a failed evaluation.
  void performCertificateReport(const std::string& script);

  // The component catalogue load (catalogue/).
  void GetXml();

  // Repair queue operations (repair/).
  void UpdateFile_withParam(const std::string& url, const TextDictionary& order);
  void UpdateFile_single_withParam(const std::string& url, const TextDictionary& order);
  void postPro_with(double fraction, const TextDictionary& order) override;
  void OCServiceWorkerThread(TextDictionary order);
  void OCServiceWorkerThreadSingle(TextDictionary order);

  // Catalogue reachability through the built-in address (local/).
  bool connectedToInternet();

  // Removes the assistant's own package through the privileged runner (local/).
  void uninstall(const std::string& package_name);

  PageHost& host() { return host_; }

 private:
  void EvaluateInPage(const std::string& script, std::function<void(bool)> completion);

  PageHost& host_;
};

// Process-wide values of the window (main thread).
extern std::string g_Lang;          // language code: "0", "1" or "2"
extern ViewController* g_control;   // the window's controller, set by the load sequence
extern PageHost* g_wk;              // the web view, set by the load sequence

}  // namespace tarnivel
