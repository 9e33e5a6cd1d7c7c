// Slots of the desktop services, with do-nothing fallbacks for programs that install none.
#include "platform/desktop.h"
#include "platform/message_box.h"
#include "platform/service_slot.h"

namespace tarnivel::platform {
namespace {

// The fallback desktop, under which every open request is ignored.
class NoDesktop final : public Desktop {
 public:
  void OpenUri(const std::string&) override {}
  void OpenFile(const std::string&) override {}
  void OpenInTextEditor(const std::string&) override {}
};

class NoMessageBoxes final : public MessageBoxes {
 public:
  int Show(const std::string&, const std::string&, const std::vector<std::string>&) override {
    // No box is ever shown, so -1 matches no button index.
    return -1;
  }
};

// Each slot hands out its installed service, or its fallback type when nothing has been installed.
ServiceSlot<Desktop, NoDesktop> g_desktop;
ServiceSlot<MessageBoxes, NoMessageBoxes> g_message_boxes;

}  // namespace

// Callers receive a reference; ownership stays with the slot.
Desktop& GetDesktop() { return g_desktop.Get(); }
// Ownership of the desktop passes to the slot.
void InstallDesktop(std::unique_ptr<Desktop> desktop) { g_desktop.Install(std::move(desktop)); }

MessageBoxes& GetMessageBoxes() { return g_message_boxes.Get(); }
void InstallMessageBoxes(std::unique_ptr<MessageBoxes> boxes) {
  g_message_boxes.Install(std::move(boxes));
}

}  // namespace tarnivel::platform
