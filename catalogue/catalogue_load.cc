#include "catalogue/catalogue.h"
#include "shell/bridge_handlers.h"
#include "shell/view_controller.h"

namespace tarnivel {

CXMLinfo g_XMLinfo;
std::optional<std::string> g_sItemStr;

void ViewController::GetXml() {}

namespace script_methods {
void open_url(const std::string&) {}
}  // namespace script_methods

}  // namespace tarnivel
