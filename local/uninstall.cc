#include "repair/auther.h"
#include "repair/package_installer.h"
#include "shell/view_controller.h"

namespace tarnivel {

// The assistant's own package is removed by the same privileged runner that installs components;
// `package_name` is that package's name (deployment::kPackageName for the window's command).
void ViewController::uninstall(const std::string& package_name) {
  if (!auther) return;
  auther->Set_jsStr(this);
  const InstallerCommand command = RemovePackageCommand(package_name);
  auther->executeCommandSynced_withArgs_withjsStr(command.tool, &command.args, "Software_Page()");
}

}  // namespace tarnivel
