// The page host of the desktop window: a WebKitGTK web view that hands the page's script
// messages, prompts, alerts, confirms and finished loads to the view controller.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/gtk/gtk_handles.h"
#include "shell/page_host.h"

namespace tarnivel {
class ViewController;
}

namespace tarnivel::gtk {

inline constexpr int kWebViewWidth = 800;
inline constexpr int kWebViewHeight = 580;

class WebKitPageHost final : public PageHost {
 public:
  WebKitPageHost() = default;
  ~WebKitPageHost() override;
  WebKitPageHost(const WebKitPageHost&) = delete;
  WebKitPageHost& operator=(const WebKitPageHost&) = delete;

  // The controller that receives the web view's events; set before CreateWebView.
  void SetController(ViewController* controller) { controller_ = controller; }

  bool CreateWebView() override;
  void LoadPage(const std::string& file_uri) override;
  void EvaluateScript(const std::string& script, std::function<void(bool)> completion) override;
  void ShowAlert(const std::string& message, const std::string& button_title) override;
  std::string WebEngineVersion() const override;

  // The web view widget; null before CreateWebView.
  WebKitWebView* web_view() const { return web_view_.get(); }

  // Whether `uri` is the assistant's own page or a file beside it. Only such pages may talk to
  // the native side or be navigated to.
  static bool IsOwnPageUri(const char* uri);

 private:
  static void OnScriptMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* message,
                              gpointer self);
  static gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                               GError* error, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);

  bool ShowsOwnPage() const;
  void AnswerPrompt(WebKitScriptDialog* dialog);

  ViewController* controller_ = nullptr;
  GObjectPtr<WebKitWebView> web_view_;
  bool load_failed_ = false;
};

}  // namespace tarnivel::gtk
