#include "shell/bridge_handlers.h"
#include "shell/view_controller.h"

namespace tarnivel {

namespace script_methods {
void check_sys(ViewController&, const std::string&) {}
void loadxml(ViewController&) {}
}  // namespace script_methods

namespace prompt_requests {
std::optional<std::string> loadxml(ViewController&) { return std::nullopt; }
std::optional<std::string> check_item(const std::string&) { return std::nullopt; }
}  // namespace prompt_requests

}  // namespace tarnivel
