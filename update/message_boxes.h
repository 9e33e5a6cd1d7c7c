// Native modal message boxes of the self-update, in the three interface languages.
#pragma once

#include <string>

namespace tarnivel {

namespace platform {
class MessageBoxes;
}

// Shows a warning-style modal box with `title` as headline and `text` below it. The first
// button is always added, the second and third only when their titles are not empty. Returns 1,
// 2 or 3 for the chosen button, 0 when the box ended any other way.
int ShowMessagebox(platform::MessageBoxes& boxes, const std::string& title, const std::string& text,
                   const std::string& button1, const std::string& button2,
                   const std::string& button3);

enum class UpdateBox {
  kForcedUpdate,    // one button; the download follows whatever the answer
  kOptionalUpdate,  // Confirm and Postpone
  kUpToDate,
  kUpdateFailed,
};

// Shows one of the self-update's boxes in the language g_Lang holds at this moment.
int ShowUpdateBox(platform::MessageBoxes& boxes, UpdateBox box);

}  // namespace tarnivel
