// Removing the assistant's own package.
#pragma once

#include <string>

namespace tarnivel {

class Page;

// Removes the installed package `package_name` through the privileged runner that installs
// components, with Software_Page() shown in `page` as the remover's output arrives.
void RemoveOwnPackage(Page& page, const std::string& package_name);

}  // namespace tarnivel
