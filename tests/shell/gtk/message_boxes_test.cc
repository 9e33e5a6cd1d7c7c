// The native message boxes: warning style, buttons in the order given with the first as the
// default, the chosen index returned, and a box closed any other way answering -1. Boxes asked
// for on another thread are shown on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/glib_handles.h"
#include "shell/gtk/gtk_message_boxes.h"
#include "tests/shell/gtk/gui_fixture.h"

namespace tarnivel::testing {
namespace {

// What AnswerBox finds in the dialog; `press` chooses which button it then clicks.
struct BoxSeen {
  int press = -1;  // index of the button to press; -1 closes the box with Escape's response
  bool seen = false;
  std::string title, text;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  std::vector<std::string> buttons;
  std::string default_button;
};

// gtk_container_forall also visits internal children such as the dialog's action area, so buttons
// come out depth first in container order.
void CollectButtons(GtkWidget* widget, gpointer buttons) {
  if (GTK_IS_BUTTON(widget)) {
    static_cast<std::vector<GtkWidget*>*>(buttons)->push_back(widget);
  } else if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), CollectButtons, buttons);
  }
}

gboolean AnswerBox(gpointer data) {
  auto* seen = static_cast<BoxSeen*>(data);
  GtkWidget* dialog = nullptr;
  // With several visible message dialogs the last in the list is answered; until Show puts one up,
  // the source keeps polling.
  const GListPtr toplevels(gtk_window_list_toplevels());
  for (GList* it = toplevels.get(); it != nullptr; it = it->next) {
    if (GTK_IS_MESSAGE_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
      dialog = GTK_WIDGET(it->data);
    }
  }
  if (dialog == nullptr) return G_SOURCE_CONTINUE;

  seen->title = StringProperty(dialog, "text");
  seen->text = StringProperty(dialog, "secondary-text");
  g_object_get(dialog, "message-type", &seen->type, nullptr);
  std::vector<GtkWidget*> buttons;
  CollectButtons(dialog, &buttons);
  for (GtkWidget* button : buttons) {
    seen->buttons.push_back(gtk_button_get_label(GTK_BUTTON(button)));
    if (gtk_widget_has_default(button)) seen->default_button = seen->buttons.back();
  }
  if (seen->press >= 0 && seen->press < static_cast<int>(buttons.size())) {
    gtk_button_clicked(GTK_BUTTON(buttons[seen->press]));
  } else {
    // A box closed without a button gives this response, which Show must report as -1.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
  }
  seen->seen = true;
  return G_SOURCE_REMOVE;
}

TEST(GtkMessageBoxes, ShowsAWarningWithTheButtonsInOrderAndReturnsTheChoice) {
  EnsureGtk();
  gtk::GtkMessageBoxes boxes;
  const std::vector<std::string> buttons = {"现在更新", "Later", "Never"};
  const struct {
    int press;
    int expected;
    bool from_other_thread;
  } cases[] = {{0, 0, false}, {2, 2, false}, {-1, -1, false}, {1, 1, true}};
  for (const auto& c : cases) {
    BoxSeen seen{.press = c.press};
    const guint watcher = g_timeout_add(20, AnswerBox, &seen);
    // -2 is no valid answer, so it shows whether Show returned at all.
    std::atomic<int> result{-2};
    if (c.from_other_thread) {
      std::atomic<bool> done{false};
      std::thread worker([&] {
        result = boxes.Show("Update", "A new version \"2\" is ready.", buttons);
        done = true;
      });
      RunUntil([&] { return done.load(); });
      worker.join();
    } else {
      result = boxes.Show("Update", "A new version \"2\" is ready.", buttons);
    }
    // The source points at this iteration's `seen`, so one that never fired is removed before
    // `seen` goes away.
    if (!seen.seen) g_source_remove(watcher);
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(result.load(), c.expected) << "pressed " << c.press;
    EXPECT_EQ(seen.title, "Update");
    EXPECT_EQ(seen.text, "A new version \"2\" is ready.");
    EXPECT_EQ(seen.type, GTK_MESSAGE_WARNING);
    EXPECT_EQ(seen.buttons, buttons);
    EXPECT_EQ(seen.default_button, buttons.front());
  }
}

}  // namespace
}  // namespace tarnivel::testing
