#include "shell/bridge_handlers.h"

namespace tarnivel::prompt_requests {

std::optional<std::string> Getcollect(const std::string&) { return std::nullopt; }
std::optional<std::string> Getdeviceinfo() { return std::nullopt; }

}  // namespace tarnivel::prompt_requests
