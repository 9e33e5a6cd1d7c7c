#include "shell/view_controller.h"

#include <glib.h>

#include "catalogue/catalogue.h"
#include "local/logging.h"
#include "local/settings_store.h"
#include "platform/main_thread.h"
#include "platform/paths.h"
#include "repair/auther.h"
#include "shell/language.h"
#include "shell/page_callback.h"
#include "shell/prompt_channel.h"
#include "shell/script_message_channel.h"
#include "ukey/skf_provider.h"

namespace tarnivel {

std::string g_Lang = "0";
ViewController* g_control = nullptr;
PageHost* g_wk = nullptr;

ViewController::ViewController(PageHost& host) : host_(host) {}

ViewController::~ViewController() {
  DisposeSkfProviders(SkfDisposal::kDestroyOnly);
  g_message("this is dealloc function");
  if (g_control == this) g_control = nullptr;
}

void ViewController::viewDidLoad() {
  g_control = this;

  auther = std::make_unique<Auther>();
  auther->fetchRight();

  if (host_.CreateWebView()) {
    g_wk = &host_;
    g_Lang = SettleLanguage();
    const std::string page = paths::ResourcesDir() + "/resource/index.html";
    gchar* uri = g_filename_to_uri(page.c_str(), nullptr, nullptr);
    if (uri != nullptr) host_.LoadPage(uri);
    g_free(uri);
  }

  GetXml();
}

void ViewController::webView_didFinishNavigation() {
  _perform(FormatPageCallback("AddCheckitem(\"%@\")", {g_sItemStr.value_or("(null)")}));
  const char* net = g_XMLinfo.m_items.empty() ? "setBottomNet('0')" : "setBottomNet('1')";
  g_message("%s", net);
  _perform(net);
}

void ViewController::userContentController_didReceiveScriptMessage(const std::string& handler_name,
                                                                   const Json::Value& body) {
  DispatchScriptMessage(*this, handler_name, body);
}

void ViewController::webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
    const std::optional<std::string>& prompt, const std::optional<std::string>& default_text,
    const std::function<void(const std::optional<std::string>&)>& answer) {
  std::optional<std::string> reply = DispatchPrompt(*this, prompt, default_text);
  if (reply) reply = ToValidUtf8(*reply);
  answer(reply);
}

void ViewController::webView_runJavaScriptAlertPanelWithMessage(const std::string& message) {
  // The stored language at this moment, not g_Lang: the page may have changed it since start.
  std::string language = "0";
  GetSetting("lang", language);
  host_.ShowAlert(message, AlertButtonTitle(language));
}

bool ViewController::webView_runJavaScriptConfirmPanelWithMessage(const std::string&) {
  return false;
}

void ViewController::_perform(const std::string& script) {
  EvaluateInPage(script, [](bool) {});
}

void ViewController::performOnMainThread(const std::string& script) {
  platform::RunOnMainThreadAndWait([this, &script] { _perform(script); });
}

void ViewController::performCertificateReport(const std::string& script) {
  EvaluateInPage(script, [](bool succeeded) {
    if (!succeeded) Log_Write("执行JS回调失败");
  });
}

void ViewController::EvaluateInPage(const std::string& script,
                                    std::function<void(bool)> completion) {
  host_.EvaluateScript(ToValidUtf8(script), std::move(completion));
}

}  // namespace tarnivel
