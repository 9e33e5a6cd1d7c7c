// What the core needs from whatever shows the page: the WebKitGTK window, or the headless
// driver that prints what the page would receive.
#pragma once

#include <functional>
#include <string>

namespace tarnivel {

class PageHost {
 public:
  virtual ~PageHost() = default;

  // Creates the web view with the window's configuration; false when none could be made.
  virtual bool CreateWebView() = 0;

  // Starts loading the page at a file URI. The host reports the finished load to the view
  // controller (webViewDidFinishNavigation) after the load sequence has returned.
  virtual void LoadPage(const std::string& file_uri) = 0;

  // Hands a script to the page. Called on the main thread; returns at once. `completion` runs
  // later on the main thread with whether the evaluation succeeded.
  virtual void EvaluateScript(const std::string& script,
                              std::function<void(bool succeeded)> completion) = 0;

  // Shows the page's alert modally with one button and returns when it is closed.
  virtual void ShowAlert(const std::string& message, const std::string& button_title) = 0;

  // major.minor.micro of the running web engine; empty where there is none.
  virtual std::string WebEngineVersion() const = 0;
};

}  // namespace tarnivel
