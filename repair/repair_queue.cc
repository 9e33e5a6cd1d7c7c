#include "shell/bridge_handlers.h"
#include "shell/view_controller.h"

namespace tarnivel {

void ViewController::UpdateFile_withParam(const std::string&, const TextDictionary&) {}
void ViewController::UpdateFile_single_withParam(const std::string&, const TextDictionary&) {}
void ViewController::postPro_with(double, const TextDictionary&) {}
void ViewController::OCServiceWorkerThread(TextDictionary) {}
void ViewController::OCServiceWorkerThreadSingle(TextDictionary) {}

namespace script_methods {
void fix_sys(ViewController&, const std::string&, const std::string&) {}
void fix_sys_single(ViewController&, const std::string&, const std::string&) {}
}  // namespace script_methods

}  // namespace tarnivel
