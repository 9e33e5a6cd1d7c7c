// The status-bar item: an Ayatana AppIndicator with the assistant's icon and a small menu. Where
// the desktop shows no indicators (no host, no session bus) the item simply stays unseen.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "shell/gtk/gtk_handles.h"

typedef struct _AppIndicator AppIndicator;

namespace tarnivel::gtk {

struct StatusItemActions {
  std::function<void()> show_window;  // the first menu item
  std::function<void()> uninstall;
};

class StatusItem {
 public:
  StatusItem() = default;
  ~StatusItem();
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  // Creates the indicator with `icon_path` and a menu labelled in `language_code`.
  void Create(const std::string& icon_path, const std::string& language_code,
              StatusItemActions actions);

  // The menu, for tests that activate its items.
  GtkMenu* menu() const { return menu_ != nullptr ? GTK_MENU(menu_.get()) : nullptr; }

 private:
  static void OnShowWindow(GtkMenuItem* item, gpointer self);
  static void OnUninstall(GtkMenuItem* item, gpointer self);

  StatusItemActions actions_;
  GObjectPtr<GtkWidget> menu_;
  GObjectPtr<AppIndicator> indicator_;
};

// The menu's labels in a language code ("0", "1", anything else English).
std::string ShowWindowLabel(const std::string& language_code);
std::string UninstallLabel(const std::string& language_code);

}  // namespace tarnivel::gtk
