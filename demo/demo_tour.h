// The demo's guided run without a display: it drives the real window's page through a check
// and one repair (and shows each panel and language), saving a screenshot at each stop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnivel::demo {

struct TourStop {
  std::string caption;     // printed as the tour reaches the stop
  std::string action;      // script run in the page once, when the stop begins (may be empty)
  std::string until;       // script expression: the stop is reached when it is true
  std::string screenshot;  // file name of the picture taken there; empty for none
  // The desktop's colour preference from this stop on (GTK's gtk-application-prefer-dark-theme,
  // which WebKitGTK hands to the page as prefers-color-scheme); unset: as before.
  std::optional<bool> prefer_dark = std::nullopt;
};

// The stops of the demo: the check, the repair of the missing component, every panel, the
// components in each language, and the panels again in the dark colour scheme.
std::vector<TourStop> DemoTourStops(const std::string& missing_type);

class Tour {
 public:
  // `window` and `view` are the assistant's window and its web view; `finished(ok)` is called
  // once, when the last stop has been reached or a stop took too long.
  Tour(GtkWidget* window, WebKitWebView* view, std::vector<TourStop> stops,
       std::string screenshot_dir, std::function<void(bool)> finished);
  ~Tour();
  Tour(const Tour&) = delete;
  Tour& operator=(const Tour&) = delete;

  void Start();
  // The screenshots saved so far.
  const std::vector<std::string>& screenshots() const { return screenshots_; }

 private:
  enum class Phase { kAct, kWait, kSettle, kDone };

  static gboolean Tick(gpointer self);
  void Advance();
  void Evaluate(const std::string& script, std::function<void(bool)> on_result);
  void Finish(bool ok);

  GtkWidget* window_;
  WebKitWebView* view_;
  std::vector<TourStop> stops_;
  std::string screenshot_dir_;
  std::function<void(bool)> finished_;
  std::vector<std::string> screenshots_;
  size_t index_ = 0;
  Phase phase_ = Phase::kAct;
  bool evaluating_ = false;
  gint64 stop_started_ = 0;
  gint64 settle_until_ = 0;
  guint timer_ = 0;
  // Shared with evaluations still under way when the tour ends.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnivel::demo
