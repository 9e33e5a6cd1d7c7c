#include "shell/gtk/gtk_message_boxes.h"

#include <gtk/gtk.h>

#include "base/main_thread.h"
#include "shell/gtk/gtk_handles.h"

namespace tarnivel::gtk {
namespace {

GtkWindow* ActiveWindow() {
  GApplication* application = g_application_get_default();
  if (application == nullptr || !GTK_IS_APPLICATION(application)) return nullptr;
  return gtk_application_get_active_window(GTK_APPLICATION(application));
}

int RunBox(const std::string& title, const std::string& text,
           const std::vector<std::string>& buttons) {
  ToplevelPtr dialog(gtk_message_dialog_new(ActiveWindow(), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                            GTK_BUTTONS_NONE, "%s", title.c_str()));
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog.get()), "%s", text.c_str());
  // Response ids are the buttons' indexes, so that every GTK response of its own (the window
  // closed, Escape) is negative and reads as no choice.
  for (size_t index = 0; index < buttons.size(); ++index) {
    gtk_dialog_add_button(GTK_DIALOG(dialog.get()), buttons[index].c_str(),
                          static_cast<gint>(index));
  }
  if (!buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), 0);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog.get()));
  return response >= 0 && response < static_cast<gint>(buttons.size()) ? response : -1;
}

}  // namespace

int GtkMessageBoxes::Show(const std::string& title, const std::string& text,
                          const std::vector<std::string>& buttons) {
  // GTK belongs to the main thread; a box asked for elsewhere is shown there while the caller
  // waits for the answer.
  int result = -1;
  RunOnMainThreadAndWait([&] { result = RunBox(title, text, buttons); });
  return result;
}

}  // namespace tarnivel::gtk
