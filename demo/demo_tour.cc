/*
 * Runs a list of stops against the window's page, one step per timer tick on the GLib main loop:
 * at each stop it runs the stop's action script, polls the stop's condition until it is true,
 * waits for the engine to paint, then saves a screenshot and moves on. Page scripts run
 * asynchronously, so the `evaluating_` flag keeps a tick from starting a second script before the
 * first has answered. A shared `alive_` flag lets answers that arrive after the Tour is destroyed
 * be dropped. `DemoTourStops` supplies the stops the demo uses; `Finish` reports success or a
 * timeout once.
 */
#include "demo/demo_tour.h"

#include <memory>

#include "base/glib_handles.h"
#include "demo/narration.h"
#include "shell/gtk/screenshot.h"

namespace tarnivel::demo {
namespace {

// 150 ms per tick: the 90 s limit below allows about 600 ticks for one stop, and the 600 ms settle
// time lasts about four ticks.
constexpr guint kTickMs = 150;
constexpr gint64 kStopTimeoutUs = 90 * G_USEC_PER_SEC;
// Time for the engine to paint what the page now holds before the picture is taken.
constexpr gint64 kSettleUs = 600 * 1000;

// A CSS selector for the list row of a component type; for "certassist" it gives `#components-list
// li[data-key="certassist#1"]`.
std::string RowSelector(const std::string& type) {
  return "#components-list li[data-key=\"" + type + "#1\"]";
}

// The language is chosen through the choice's value, and the change event is sent by hand because
// setting a value from a script does not fire one.
std::string ChooseLanguage(const std::string& code) {
  return "document.getElementById('tab-components').click();"
         "var choice = document.getElementById('language-choice');"
         "choice.value = '" +
         code + "'; choice.dispatchEvent(new Event('change'));";
}

// The row's package is downloading and its bar has passed a quarter.
std::string DownloadingPastAQuarter(const std::string& row) {
  // The unary + in the returned expression turns the aria-valuenow text into a number before the
  // comparison, so "30" counts as 30 >= 25.
  const std::string item = "document.querySelector('" + row + "')";
  return item + ".getAttribute('data-state') === 'downloading' && +" + item +
         ".querySelector('.bar').getAttribute('aria-valuenow') >= 25";
}

std::string PrefersColorScheme(const std::string& scheme) {
  return "matchMedia('(prefers-color-scheme: " + scheme + ")').matches";
}

}  // namespace

// Stop 11 is the only one that sets `prefer_dark`; the stops after it leave it unset, so the dark
// preference stays in force to the end.
std::vector<TourStop> DemoTourStops(const std::string& missing_type) {
  const std::string row = RowSelector(missing_type);
  return {
      {"The page lists the demo components and checks them", "",
       "(function () {"
       "  var rows = document.querySelectorAll('#components-list li');"
       "  if (rows.length < 4) return false;"
       "  for (var i = 0; i < rows.length; i++) {"
       "    var state = rows[i].getAttribute('data-state');"
       "    if (state === 'checking' || state === 'unknown') return false;"
       "  }"
       "  return true;"
       "})()",
       "01-check.png"},
      {"Repairing the missing component: its package downloads",
       "document.querySelector('" + row + " .fix').click();", DownloadingPastAQuarter(row),
       "02-repair-progress.png"},
      {"The package is installed and the component checks out", "",
       "document.querySelector('" + row + "').getAttribute('data-state') === 'repaired'",
       "03-repaired.png"},
      {"The USB key panel reads the key's certificates",
       "document.getElementById('tab-key').click();"
       "document.getElementById('cert-read').click();",
       "document.getElementById('cert-report').getAttribute('data-state') === 'read'",
       "04-usb-key.png"},
      {"The device panel shows this computer's records",
       "document.getElementById('tab-device').click();"
       "document.getElementById('collect-now').click();",
       "document.querySelectorAll('#device-record dd').length > 0 &&"
       " document.querySelectorAll('#collect-record dd').length > 0",
       "05-device.png"},
      {"The settings", "document.getElementById('tab-settings').click();", "true",
       "06-settings.png"},
      {"The page's own log", "document.getElementById('tab-journal').click();", "true",
       "07-log.png"},
      {"The components in Simplified Chinese", ChooseLanguage("0"),
       "document.documentElement.lang === 'zh-CN'", "08-components-zh-CN.png"},
      {"The components in Traditional Chinese", ChooseLanguage("1"),
       "document.documentElement.lang === 'zh-TW'", "09-components-zh-TW.png"},
      {"The components in English", ChooseLanguage("2"), "document.documentElement.lang === 'en'",
       "10-components-en.png"},
      {"The desktop prefers a dark style: the page follows it",
       "document.getElementById('tab-components').click();", PrefersColorScheme("dark"),
       "11-components-dark.png", true},
      {"The USB key panel, dark", "document.getElementById('tab-key').click();", "true",
       "12-usb-key-dark.png"},
      {"The device panel, dark", "document.getElementById('tab-device').click();", "true",
       "13-device-dark.png"},
      {"The settings, dark", "document.getElementById('tab-settings').click();", "true",
       "14-settings-dark.png"},
      {"The page's own log, dark", "document.getElementById('tab-journal').click();", "true",
       "15-log-dark.png"},
      {"The components in Simplified Chinese, dark", ChooseLanguage("0"),
       "document.documentElement.lang === 'zh-CN'", "16-components-zh-CN-dark.png"},
  };
}

Tour::Tour(GtkWidget* window, WebKitWebView* view, std::vector<TourStop> stops,
           std::string screenshot_dir, std::function<void(bool)> finished)
    : window_(window),
      view_(view),
      stops_(std::move(stops)),
      screenshot_dir_(std::move(screenshot_dir)),
      finished_(std::move(finished)) {}

// Marking the shared flag false makes evaluations still under way drop their answers instead of
// touching this freed object. The timer is removed only while it is still installed.
Tour::~Tour() {
  *alive_ = false;
  if (timer_ != 0) g_source_remove(timer_);
}

void Tour::Start() {
  stop_started_ = g_get_monotonic_time();
  timer_ = g_timeout_add(kTickMs, Tick, this);
}

// GLib timeout callback. Once the tour is done it returns G_SOURCE_REMOVE, and `timer_` is cleared
// so that the destructor does not remove a source GLib has already dropped.
gboolean Tour::Tick(gpointer self) {
  auto* tour = static_cast<Tour*>(self);
  tour->Advance();
  if (tour->phase_ != Phase::kDone) return G_SOURCE_CONTINUE;
  tour->timer_ = 0;
  return G_SOURCE_REMOVE;
}

void Tour::Advance() {
  // A tick that comes while a script is still running does nothing, so only one evaluation is ever
  // outstanding.
  if (evaluating_ || phase_ == Phase::kDone) return;
  if (index_ >= stops_.size()) {
    Finish(true);
    return;
  }
  const TourStop& stop = stops_[index_];
  // The limit applies to each stop on its own, counted from the time the stop began, across
  // acting, waiting and settling alike.
  if (g_get_monotonic_time() - stop_started_ > kStopTimeoutUs) {
    Complain("tarnivel-demo: the page did not get there: " + stop.caption);
    Finish(false);
    return;
  }
  switch (phase_) {
    case Phase::kAct:
      Say("demo: " + stop.caption);
      if (stop.prefer_dark) {
        g_object_set(gtk_widget_get_settings(window_), "gtk-application-prefer-dark-theme",
                     *stop.prefer_dark ? TRUE : FALSE, nullptr);
      }
      // The phase moves on before the action is sent, so the next tick polls the condition. A stop
      // with no action goes straight to polling on the next tick.
      phase_ = Phase::kWait;
      // "; true" gives the script a plain completion value whatever its last statement yields; the
      // result is ignored.
      if (!stop.action.empty()) Evaluate(stop.action + "; true", [](bool) {});
      return;
    case Phase::kWait:
      // "!!" turns any value of the condition into a boolean. While the condition is false the
      // phase stays kWait, and it is asked again on a later tick.
      Evaluate("!!(" + stop.until + ")", [this](bool reached) {
        if (!reached) return;
        phase_ = Phase::kSettle;
        settle_until_ = g_get_monotonic_time() + kSettleUs;
      });
      return;
    case Phase::kSettle:
      // Example: a condition met at time T lets the screenshot be taken on the first tick after T
      // + 600 ms.
      if (g_get_monotonic_time() < settle_until_) return;
      if (!stop.screenshot.empty()) {
        const std::string path = screenshot_dir_ + "/" + stop.screenshot;
        if (gtk::SaveWindowScreenshot(window_, path)) {
          screenshots_.push_back(path);
        } else {
          // A screenshot that cannot be saved is only reported; the tour still goes on to the next
          // stop.
          Complain("tarnivel-demo: cannot save " + path);
        }
      }
      ++index_;
      phase_ = Phase::kAct;
      // The next stop's time limit starts now.
      stop_started_ = g_get_monotonic_time();
      return;
    case Phase::kDone:
      return;
  }
}

// The result goes to `on_result` from the web view's callback, after Tick has returned.
void Tour::Evaluate(const std::string& script, std::function<void(bool)> on_result) {
  struct Pending {
    std::shared_ptr<bool> alive;
    Tour* tour;
    std::function<void(bool)> on_result;
  };
  evaluating_ = true;
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Owning the record here frees it on every path out of the callback, including when the
        // tour is gone.
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GErrorPtr error;
        // The finish call comes before the alive check so that the asynchronous operation is
        // always completed.
        GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(
            WEBKIT_WEB_VIEW(source), result, error.out()));
        if (!*pending->alive) return;
        pending->tour->evaluating_ = false;
        // A script that throws or fails leaves `value` null and counts as false, so a waiting stop
        // simply polls again.
        const bool truthy = value != nullptr && jsc_value_to_boolean(value.get());
        pending->on_result(truthy);
      },
      std::make_unique<Pending>(Pending{alive_, this, std::move(on_result)}).release());
}

void Tour::Finish(bool ok) {
  phase_ = Phase::kDone;
  if (finished_) {
    // The callback is moved out before it is called, so it runs at most once even if Finish is
    // reached again.
    auto finished = std::move(finished_);
    finished_ = nullptr;
    finished(ok);
  }
}

}  // namespace tarnivel::demo
