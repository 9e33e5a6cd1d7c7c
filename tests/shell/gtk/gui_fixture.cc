/*
 * Implements the GUI test helpers around one rule: every wait pumps the default main context
 * through RunUntil, so signal handlers and WebKit's asynchronous completions run on the test's own
 * thread. PageWindow sets the resources folder, builds the view controller on its page host, puts
 * the host's web view in a toplevel window and blocks until a first load finishes. Evaluate,
 * Received and the Wait helpers then spin the loop again until the page answers.
 */
#include "tests/shell/gtk/gui_fixture.h"

#include <json/reader.h>

#include <filesystem>
#include <memory>

#include "base/glib_handles.h"
#include "base/main_thread.h"
#include "base/paths.h"
#include "settings/language.h"

namespace tarnivel::testing {

bool RunUntil(const std::function<bool()>& done, int timeout_ms) {
  return IterateMainContextUntil(done, std::chrono::milliseconds(timeout_ms));
}

void EnsureGtk() {
  // Runs once per process, binding the main thread before GTK starts; a failed start is kept, so
  // each later call throws too.
  static const bool started = [] {
    BindMainThread();
    return gtk_init_check(nullptr, nullptr) == TRUE;
  }();
  if (!started) throw std::runtime_error("no display for GTK");
}

TestResources::TestResources(std::initializer_list<std::string> page_files) {
  const std::string folder = dir_.path() + "/resource";
  std::filesystem::create_directories(folder);
  bool first = true;
  for (const std::string& file : page_files) {
    const std::string source = std::string(TARNIVEL_TEST_SOURCE_DIR) + "/shell/gtk/pages/" + file;
    // The first name is always written as index.html: {"index.html", "sibling.html"} gives
    // resource/index.html and resource/sibling.html.
    WriteFile(folder + "/" + (first ? std::string("index.html") : file), ReadFile(source));
    first = false;
  }
}

std::string TestResources::PageUri(const std::string& file) const {
  GCharPtr uri(g_filename_to_uri((dir_.path() + "/resource/" + file).c_str(), nullptr, nullptr));
  return uri.get();
}

std::string StringProperty(gpointer object, const char* name) {
  gchar* value = nullptr;
  g_object_get(object, name, &value, nullptr);
  const GCharPtr owned(value);
  // An unset property leaves `value` null, which is returned as "".
  return owned != nullptr ? owned.get() : "";
}

void SendKey(GtkWidget* window, guint keyval, GdkModifierType modifiers) {
  GdkWindow* target = gtk_widget_get_window(window);
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkKeymapKey* entries = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &entries, &count);
  std::unique_ptr<GdkKeymapKey, GFreeDeleter> keys(entries);
  // Uses the first keymap entry for keyval, or keycode 0 when the keymap has none.
  const guint16 keycode = count > 0 ? static_cast<guint16>(keys.get()[0].keycode) : 0;
  struct EventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
  };
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    std::unique_ptr<GdkEvent, EventFree> event(gdk_event_new(type));
    // gdk_event_free drops this reference, so taking one here keeps the window's count balanced.
    event->key.window = GDK_WINDOW(g_object_ref(target));  // the event owns this reference
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = modifiers;
    event->key.keyval = keyval;
    event->key.hardware_keycode = keycode;
    gdk_event_set_device(event.get(), gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    // Dispatched at once, press then release, so the window's handlers have run when SendKey
    // returns.
    gtk_main_do_event(event.get());
  }
}

PreferredColorScheme::PreferredColorScheme(bool dark) {
  EnsureGtk();
  GtkSettings* settings = gtk_settings_get_default();
  g_object_get(settings, "gtk-application-prefer-dark-theme", &before_, nullptr);
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

PreferredColorScheme::~PreferredColorScheme() {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", before_, nullptr);
}

PageWindow::PageWindow(const std::string& resources, platform::Services services)
    : services_(std::move(services)) {
  EnsureGtk();
  // Set before viewDidLoad runs the load sequence from this folder.
  paths::SetResourcesDir(resources);
  window_.reset(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  controller_ = std::make_unique<ViewController>(host_, services_);
  host_.SetController(controller_.get());
  controller_->viewDidLoad();
  if (view() != nullptr) {
    g_signal_connect(view(), "load-changed", G_CALLBACK(OnLoadChanged), this);
    gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(view()));
  }
  gtk_widget_show_all(window_.get());
  // A failed load counts too; the result is not checked, so after the default 20 s the constructor
  // returns even with no finished load.
  RunUntil([this] { return finished_loads_ > 0; });
}

PageWindow::~PageWindow() {
  // Disconnecting first keeps a late load-changed from reaching a destroyed object; the controller
  // goes before the window holding the view.
  if (view() != nullptr) g_signal_handlers_disconnect_by_data(view(), this);
  controller_.reset();
  window_.reset();
  g_Lang = "0";
}

void PageWindow::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_FINISHED) ++static_cast<PageWindow*>(self)->finished_loads_;
}

Json::Value PageWindow::Evaluate(const std::string& expression) {
  struct Outcome {
    bool done = false;
    std::string json;
  };
  // Shared with the completion, which may still arrive after a test has given up waiting.
  auto outcome = std::make_shared<Outcome>();
  // Every result becomes a string or undefined: Evaluate("1+1") runs JSON.stringify(1+1), gets "2"
  // and returns the number 2.
  const std::string script = "JSON.stringify(" + expression + ")";
  webkit_web_view_evaluate_javascript(
      view(), script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership of the heap copy made below, so the shared Outcome lives until this
        // completion ends even after Evaluate has returned.
        std::unique_ptr<std::shared_ptr<Outcome>> out(static_cast<std::shared_ptr<Outcome>*>(data));
        GErrorPtr error;
        GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(
            WEBKIT_WEB_VIEW(source), result, error.out()));
        if (value != nullptr && jsc_value_is_string(value.get())) {
          GCharPtr text(jsc_value_to_string(value.get()));
          (*out)->json = text.get();
        }
        (*out)->done = true;
      },
      std::make_unique<std::shared_ptr<Outcome>>(outcome).release());
  RunUntil([&] { return outcome->done; });
  Json::Value parsed;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const std::string& json = outcome->json;
  // A script error, an undefined result, a timeout or unparsable text all give a null value.
  if (json.empty() || !reader->parse(json.data(), json.data() + json.size(), &parsed, nullptr)) {
    return Json::Value();
  }
  return parsed;
}

bool PageWindow::WaitForReceived(unsigned count) {
  // Each poll evaluates `received` in the page, nesting another main-loop spin inside the
  // predicate.
  return RunUntil([&] { return Received().size() >= count; });
}

bool PageWindow::WaitForColorScheme(bool dark) {
  const std::string query = std::string("matchMedia('(prefers-color-scheme: ") +
                            (dark ? "dark" : "light") + ")').matches";
  // A null Evaluate result reads as false, so polling goes on for up to 5 s.
  return RunUntil([&] { return Evaluate(query).asBool(); }, 5000);
}

}  // namespace tarnivel::testing
