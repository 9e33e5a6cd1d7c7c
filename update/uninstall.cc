/*
 * Builds the platform's remove command for the named package and runs it synchronously through
 * `auther`; without an `auther`, nothing happens.
 */
#include "update/uninstall.h"

#include "platform/package_installer.h"
#include "repair/auther.h"

namespace tarnivel {

void RemoveOwnPackage(Page& page, const std::string& package_name) {
  if (!auther) return;
  // The page is handed over before the command runs, where Software_Page() is shown as the
  // remover's output arrives.
  auther->Set_jsStr(&page);
  const InstallerCommand command = RemovePackageCommand(package_name);
  auther->executeCommandSynced_withArgs_withjsStr(command.tool, &command.args, "Software_Page()");
}

}  // namespace tarnivel
