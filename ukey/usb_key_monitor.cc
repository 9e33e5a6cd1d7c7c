#include "ukey/usb_key_monitor.h"

namespace tarnivel {

void RegisterUkey(const std::string&, const std::string&) {}

}  // namespace tarnivel
