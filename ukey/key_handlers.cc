/*
 * Script methods for a ViewController: both overloads do nothing.
 */
#include "shell/bridge_handlers.h"
#include "shell/view_controller.h"

namespace tarnivel::script_methods {

void check_keytype(ViewController&) {}
void getkeyinfo(ViewController&) {}

}  // namespace tarnivel::script_methods
