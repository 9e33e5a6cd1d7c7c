/*
 * Builds the tray indicator. Create stores the callbacks and builds a two-item GTK menu whose
 * activate signals carry this object as user data. It then creates the Ayatana indicator, attaches
 * the menu and makes the first item the target of a secondary activation. Clicks reach the static
 * trampolines, which call the stored std::function only if it is set.
 */
#include "shell/gtk/status_item.h"

#include <libayatana-appindicator/app-indicator.h>

#include "base/glib_handles.h"

namespace tarnivel::gtk {
namespace {

constexpr char kIndicatorId[] = "tarnivel";

// Connects the signal before appending, so the item's activation always reaches the callback with
// the given user data.
GtkWidget* AppendItem(GtkWidget* menu, const std::string& label, GCallback on_activate,
                      gpointer self) {
  GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
  g_signal_connect(item, "activate", on_activate, self);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

}  // namespace

std::string ShowWindowLabel(const std::string& language_code) {
  if (language_code == "0") return "显示主窗口";
  if (language_code == "1") return "顯示主視窗";
  return "Show Window";
}

std::string UninstallLabel(const std::string& language_code) {
  if (language_code == "0") return "卸载";
  if (language_code == "1") return "解除安裝";
  return "Uninstall";
}

// Only a StatusItem whose Create has run owns a menu. Destroying it here also takes its items
// down.
StatusItem::~StatusItem() {
  if (menu_ != nullptr) gtk_widget_destroy(menu_.get());
}

void StatusItem::Create(const std::string& icon_path, const std::string& language_code,
                        StatusItemActions actions) {
  actions_ = std::move(actions);
  menu_ = AdoptWidget(gtk_menu_new());
  // Both items carry this pointer, so the StatusItem must outlive the menu. The destructor ensures
  // that.
  AppendItem(menu_.get(), ShowWindowLabel(language_code), G_CALLBACK(OnShowWindow), this);
  AppendItem(menu_.get(), UninstallLabel(language_code), G_CALLBACK(OnUninstall), this);
  gtk_widget_show_all(menu_.get());

  indicator_.reset(app_indicator_new(kIndicatorId, icon_path.c_str(),
                                     APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
  app_indicator_set_title(indicator_.get(), "Tarnivel");
  app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_.get()));
  // Indicator hosts that activate on a plain click run the first item, as the old item did.
  const GListPtr items(gtk_container_get_children(GTK_CONTAINER(menu_.get())));
  // An empty child list comes back as null, and then no target is set. Otherwise items->data is
  // the first appended item, the Show Window entry.
  if (items != nullptr)
    app_indicator_set_secondary_activate_target(indicator_.get(), GTK_WIDGET(items->data));
}

// Recovers the StatusItem from the user data. An unset action makes the click do nothing.
void StatusItem::OnShowWindow(GtkMenuItem*, gpointer self) {
  auto* item = static_cast<StatusItem*>(self);
  if (item->actions_.show_window) item->actions_.show_window();
}

void StatusItem::OnUninstall(GtkMenuItem*, gpointer self) {
  auto* item = static_cast<StatusItem*>(self);
  if (item->actions_.uninstall) item->actions_.uninstall();
}

}  // namespace tarnivel::gtk
