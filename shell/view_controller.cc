/*
 * Implements the controller that connects the page host to the subsystems. viewDidLoad sets the
 * process-wide g_control, fetches rights, creates the web view, settles the language, loads
 * index.html from the resources folder, and then loads the catalogue. After each finished
 * navigation it sends the check-item list and the network flag. Requests from the page arrive
 * through the two bridge channels, and answers leave through Perform, which converts each script
 * to valid UTF-8 before passing it to the host. The controller owns the repair queue, which is
 * given this object twice at construction.
 */
#include "shell/view_controller.h"

#include <glib.h>

#include "base/glib_handles.h"
#include "base/paths.h"
#include "base/script_string.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_load.h"
#include "catalogue/component_check.h"
#include "probes/system_probes.h"
#include "repair/auther.h"
#include "repair/repair_queue.h"
#include "settings/language.h"
#include "settings/settings_store.h"
#include "shell/prompt_channel.h"
#include "shell/script_message_channel.h"
#include "ukey/skf_provider.h"
#include "update/uninstall.h"

namespace tarnivel {

// Both stay null until viewDidLoad. The destructor clears g_control only if it still points to
// this controller.
ViewController* g_control = nullptr;
PageHost* g_wk = nullptr;

ViewController::ViewController(PageHost& host, platform::Services& services)
    : host_(host),
      services_(services),
      repair_queue_(std::make_unique<RepairQueue>(*this, *this)) {}

ViewController::~ViewController() {
  // Threads that reach the page end while it is still whole.
  StopKeyWatchers();
  // The queue is released before the SKF bindings are disposed, so work that is still running
  // finishes while the drivers are bound.
  repair_queue_.reset();
  DisposeSkfProviders(SkfDisposal::kDestroyOnly);
  g_message("this is dealloc function");
  if (g_control == this) g_control = nullptr;
}

void ViewController::viewDidLoad() {
  // Set first, so code that runs during the load sequence can find the controller.
  g_control = this;

  auther = std::make_unique<Auther>(services_.privileged_runner);
  auther->fetchRight();

  // When no web view can be made, g_wk stays null and no page is loaded. The catalogue is still
  // loaded, and WebEngineVersion returns empty text.
  if (host_.CreateWebView()) {
    g_wk = &host_;
    g_Lang = SettleLanguage();
    const std::string page = paths::ResourcesDir() + "/resource/index.html";
    // If the path cannot be made into a URI, the result is null and the page is not loaded.
    const GCharPtr uri(g_filename_to_uri(page.c_str(), nullptr, nullptr));
    if (uri) host_.LoadPage(uri.get());
  }

  GetXml();
}

void ViewController::webView_didFinishNavigation() {
  _perform(AddCheckitemScript());
  // The flag is '1' when the loaded catalogue has at least one item, and '0' otherwise.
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
  // Only a present answer is converted. No value still reaches the page as null.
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
  // The message is ignored; the page's confirm always receives false.
  return false;
}

void ViewController::Perform(const std::string& script) {
  // The script is sent without waiting: its completion does nothing.
  Perform(script, [](bool) {});
}

void ViewController::Perform(const std::string& script, std::function<void(bool)> completion) {
  // Every script goes through ToValidUtf8, including those sent by the subsystems through the Page
  // interface.
  host_.EvaluateScript(ToValidUtf8(script), std::move(completion));
}

std::string ViewController::WebEngineVersion() const {
  // The engine of the web view the load sequence made; none before that.
  return g_wk != nullptr ? g_wk->WebEngineVersion() : std::string();
}

void ViewController::_perform(const std::string& script) {
  Perform(script);
}

void ViewController::GetXml() {
  tarnivel::GetXml();
}

void ViewController::UpdateFile_withParam(const std::string& url, const RepairOrder& order) {
  // The whole-set and single-item forwards differ only in RepairFamily: kAll for the former and
  // kSingle for the latter.
  repair_queue_->Download(url, order, RepairFamily::kAll);
}

void ViewController::UpdateFile_single_withParam(const std::string& url, const RepairOrder& order) {
  repair_queue_->Download(url, order, RepairFamily::kSingle);
}

void ViewController::postPro_with(double fraction, const RepairOrder& order) {
  repair_queue_->ReportProgress(fraction, order);
}

void ViewController::OCServiceWorkerThread(const RepairOrder& order) {
  repair_queue_->Install(order, RepairFamily::kAll);
}

void ViewController::OCServiceWorkerThreadSingle(const RepairOrder& order) {
  repair_queue_->Install(order, RepairFamily::kSingle);
}

bool ViewController::connectedToInternet() {
  return tarnivel::connectedToInternet();
}

void ViewController::uninstall(const std::string& package_name) {
  RemoveOwnPackage(*this, package_name);
}

}  // namespace tarnivel
