#include "shell/bridge_handlers.h"
#include "shell/view_controller.h"

namespace tarnivel {

namespace script_methods {
void check_update(const std::string&) {}
}  // namespace script_methods

}  // namespace tarnivel
