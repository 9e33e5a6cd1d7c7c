// Native modal message boxes (warning style), as the self-update shows them.
#pragma once

#include <string>
#include <vector>

namespace tarnivel::platform {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows a modal box with `title` as headline, `text` below it and the buttons in order (the
  // first is the default). Returns the 0-based index of the chosen button, or -1 when the box was
  // closed any other way.
  virtual int Show(const std::string& title, const std::string& text,
                   const std::vector<std::string>& buttons) = 0;
};

}  // namespace tarnivel::platform
