#include "shell/gtk/webkit_page_host.h"

#include <memory>
#include <optional>

#include "base/json_text.h"
#include "base/paths.h"
#include "shell/script_message_channel.h"
#include "shell/view_controller.h"

namespace tarnivel::gtk {
namespace {

const std::string kHandlerName(kScriptMessageHandlerName);

// The body of a script message as the bridge sees it; anything that is not JSON (undefined, a
// function) becomes null, which the channel ignores.
Json::Value BodyAsJson(JSCValue* body) {
  GCharPtr json(jsc_value_to_json(body, 0));
  Json::Value value;
  if (json != nullptr) ParseJsonText(json.get(), value);
  return value;
}

GObjectPtr<WebKitSettings> WindowSettings() {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
  webkit_settings_set_allow_file_access_from_file_urls(settings.get(), TRUE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), TRUE);
  return settings;
}

// The folder that holds the page, as a canonical path ending in "/".
std::string OwnPageFolder() {
  GCharPtr folder(g_canonicalize_filename((paths::ResourcesDir() + "/resource").c_str(), nullptr));
  return std::string(folder.get()) + "/";
}

using EvaluationCompletion = std::function<void(bool)>;

void OnEvaluated(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EvaluationCompletion> completion(static_cast<EvaluationCompletion*>(data));
  GErrorPtr error;
  GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
  if (*completion) (*completion)(!error);
}

}  // namespace

WebKitPageHost::~WebKitPageHost() {
  if (web_view_ != nullptr) g_signal_handlers_disconnect_by_data(web_view_.get(), this);
  if (web_view_ != nullptr) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(web_view_.get());
    g_signal_handlers_disconnect_by_data(manager, this);
  }
}

bool WebKitPageHost::CreateWebView() {
  if (web_view_ != nullptr) return true;
  GObjectPtr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
  // Connected before registering, so that no message can arrive unheard.
  g_signal_connect(manager.get(), ("script-message-received::" + kHandlerName).c_str(),
                   G_CALLBACK(OnScriptMessage), this);
  if (!webkit_user_content_manager_register_script_message_handler(manager.get(),
                                                                   kHandlerName.c_str())) {
    g_signal_handlers_disconnect_by_data(manager.get(), this);
    return false;
  }

  GObjectPtr<WebKitSettings> settings = WindowSettings();
  auto* view =
      static_cast<WebKitWebView*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings.get(),
                                               "user-content-manager", manager.get(), nullptr));
  if (view == nullptr) return false;
  web_view_ = AdoptWidget(view);
  gtk_widget_set_size_request(GTK_WIDGET(view), kWebViewWidth, kWebViewHeight);
  g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  return true;
}

void WebKitPageHost::LoadPage(const std::string& file_uri) {
  if (web_view_ != nullptr) webkit_web_view_load_uri(web_view_.get(), file_uri.c_str());
}

void WebKitPageHost::EvaluateScript(const std::string& script,
                                    std::function<void(bool)> completion) {
  if (web_view_ == nullptr) {
    if (completion) completion(false);
    return;
  }
  auto owned = std::make_unique<EvaluationCompletion>(std::move(completion));
  webkit_web_view_evaluate_javascript(web_view_.get(), script.data(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      OnEvaluated, owned.release());
}

void WebKitPageHost::ShowAlert(const std::string& message, const std::string& button_title) {
  GtkWindow* parent = nullptr;
  if (web_view_ != nullptr) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(web_view_.get()));
    if (gtk_widget_is_toplevel(toplevel)) parent = GTK_WINDOW(toplevel);
  }
  // The headline stays empty, as the page's alerts always had it; the message is the text below.
  ToplevelPtr dialog(gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                            GTK_BUTTONS_NONE, "%s", ""));
  gtk_window_set_title(GTK_WINDOW(dialog.get()), "");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog.get()), "%s", message.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog.get()), button_title.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_OK);
  gtk_dialog_run(GTK_DIALOG(dialog.get()));
}

std::string WebKitPageHost::WebEngineVersion() const {
  GCharPtr version(g_strdup_printf("%u.%u.%u", webkit_get_major_version(),
                                   webkit_get_minor_version(), webkit_get_micro_version()));
  return version.get();
}

bool WebKitPageHost::IsOwnPageUri(const char* uri) {
  if (uri == nullptr) return false;
  // The query and fragment name no file; the page may use them (and a fragment changes the
  // view's address without leaving the page).
  std::string address(uri);
  if (const auto cut = address.find_first_of("?#"); cut != std::string::npos) address.resize(cut);
  GCharPtr path(g_filename_from_uri(address.c_str(), nullptr, nullptr));
  if (path == nullptr) return false;
  GCharPtr canonical(g_canonicalize_filename(path.get(), nullptr));
  return g_str_has_prefix(canonical.get(), OwnPageFolder().c_str());
}

bool WebKitPageHost::ShowsOwnPage() const {
  return web_view_ != nullptr && IsOwnPageUri(webkit_web_view_get_uri(web_view_.get()));
}

void WebKitPageHost::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                     gpointer self) {
  auto* host = static_cast<WebKitPageHost*>(self);
  // The bridge runs privileged work: only the assistant's own page may use it.
  if (host->controller_ == nullptr || !host->ShowsOwnPage()) return;
  host->controller_->userContentController_didReceiveScriptMessage(
      kHandlerName, BodyAsJson(webkit_javascript_result_get_js_value(message)));
}

void WebKitPageHost::AnswerPrompt(WebKitScriptDialog* dialog) {
  if (controller_ == nullptr || !ShowsOwnPage()) return;  // unanswered: null in the page
  const char* default_text = webkit_script_dialog_prompt_get_default_text(dialog);
  controller_->webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
      std::optional<std::string>(webkit_script_dialog_get_message(dialog)),
      default_text != nullptr ? std::optional<std::string>(default_text) : std::nullopt,
      [dialog](const std::optional<std::string>& answer) {
        // Leaving the text unset is how the page's prompt() returns null.
        if (answer) webkit_script_dialog_prompt_set_text(dialog, answer->c_str());
      });
}

gboolean WebKitPageHost::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto* host = static_cast<WebKitPageHost*>(self);
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      if (host->controller_ != nullptr) {
        host->controller_->webView_runJavaScriptAlertPanelWithMessage(
            webkit_script_dialog_get_message(dialog));
      }
      return TRUE;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: {
      const bool confirmed = host->controller_ != nullptr &&
                             host->controller_->webView_runJavaScriptConfirmPanelWithMessage(
                                 webkit_script_dialog_get_message(dialog));
      webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
      return TRUE;
    }
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      host->AnswerPrompt(dialog);
      return TRUE;
    default:
      return FALSE;  // leaving the page: WebKit's own question
  }
}

void WebKitPageHost::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* host = static_cast<WebKitPageHost*>(self);
  if (event == WEBKIT_LOAD_STARTED) host->load_failed_ = false;
  // WebKit reports a failed load as finished too; a page that did not load gets nothing.
  if (event == WEBKIT_LOAD_FINISHED && !host->load_failed_ && host->controller_ != nullptr) {
    host->controller_->webView_didFinishNavigation();
  }
}

gboolean WebKitPageHost::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*,
                                      gpointer self) {
  static_cast<WebKitPageHost*>(self)->load_failed_ = true;
  // Handled: WebKit would otherwise load its own error page in the view, and that page's
  // finished load would run the page-loaded steps on it. A page that is not there leaves the
  // view empty.
  return TRUE;
}

gboolean WebKitPageHost::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A page from elsewhere in the window would reach the bridge; frames may show blank documents.
  if (IsOwnPageUri(uri) || g_strcmp0(uri, "about:blank") == 0 ||
      (uri != nullptr && g_str_has_prefix(uri, "about:srcdoc"))) {
    return FALSE;
  }
  g_message("refused to navigate to %s", uri != nullptr ? uri : "(null)");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace tarnivel::gtk
