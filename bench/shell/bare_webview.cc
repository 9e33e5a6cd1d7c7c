// bench-bare-webview --startup|--roundtrips PAGE: the least a WebKitGTK program does for the same
// round trips as the assistant (the same window, settings and channel names), for comparison.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "base/glib_handles.h"
#include "bench/shell/bench_harness.h"

namespace {

using tarnivel::GCharPtr;
using tarnivel::GObjectPtr;

// The WebKitGTK version as major.minor.micro, set once in main before the page loads and used as
// the answer to GetUserAgent.
std::string g_version;

// Handles messages posted to JKEventHandler: only a body whose methodName is GetUserAgent is
// answered, by calling the page's check_useragent with the version, and that call's result is not
// awaited.
void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer view) {
  JSCValue* body = webkit_javascript_result_get_js_value(message);
  const GObjectPtr<JSCValue> name(jsc_value_object_get_property(body, "methodName"));
  const GCharPtr text(jsc_value_to_string(name.get()));
  if (g_strcmp0(text.get(), "GetUserAgent") == 0) {
    const std::string script = "check_useragent(\"" + g_version + "\")";
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(), -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  // Non-prompt dialogs return FALSE so WebKit handles them itself; every prompt is claimed with
  // TRUE, and only GetUserAgent gets a text set.
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT) return FALSE;
  if (g_strcmp0(webkit_script_dialog_get_message(dialog), "GetUserAgent") == 0) {
    webkit_script_dialog_prompt_set_text(dialog, g_version.c_str());
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  tarnivel::bench::Mode mode;
  if (argc != 3 || !tarnivel::bench::ParseMode(argv[1], mode)) {
    std::fprintf(stderr, "usage: bench-bare-webview --startup|--roundtrips PAGE\n");
    return 2;
  }
  // gtk_init is given no arguments, so argv stays as checked above and argv[2] still holds the
  // page path.
  gtk_init(nullptr, nullptr);
  const GCharPtr version(g_strdup_printf("%u.%u.%u", webkit_get_major_version(),
                                         webkit_get_minor_version(), webkit_get_micro_version()));
  g_version = version.get();

  const GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
  // Access across file URLs lets the local PAGE reach other local files, matching the assistant's
  // settings.
  webkit_settings_set_allow_file_access_from_file_urls(settings.get(), TRUE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), TRUE);
  const GObjectPtr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings.get(),
                                            "user-content-manager", manager.get(), nullptr));
  g_signal_connect(manager.get(), "script-message-received::JKEventHandler",
                   G_CALLBACK(OnScriptMessage), view);
  // The signal is connected before the handler is registered, so the page's first message already
  // has a receiver.
  webkit_user_content_manager_register_script_message_handler(manager.get(), "JKEventHandler");
  g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), nullptr);
  gtk_widget_set_size_request(view, 800, 580);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_container_add(GTK_CONTAINER(window), view);
  // Watch hooks the timing signals before the load begins, so the first load event and message are
  // not missed.
  tarnivel::bench::Watch(WEBKIT_WEB_VIEW(view), mode);
  const GCharPtr uri(g_filename_to_uri(argv[2], nullptr, nullptr));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.get());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
