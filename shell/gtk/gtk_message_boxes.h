// Native message boxes of the desktop window: modal, warning style, buttons in the order given.
#pragma once

#include "platform/message_box.h"

namespace tarnivel::gtk {

class GtkMessageBoxes final : public platform::MessageBoxes {
 public:
  int Show(const std::string& title, const std::string& text,
           const std::vector<std::string>& buttons) override;
};

}  // namespace tarnivel::gtk
