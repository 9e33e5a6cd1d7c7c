// The install helper's session as the real helper runs it, with what the tests must change: a
// scratch dpkg root instead of the machine's database, a staging folder of the test's own, and a
// resources folder of the test's (where the real helper finds its own from its place).
//
//   install_helper_under_test STAGING_DIR SCRATCH_ROOT RESOURCES_DIR
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/linux/install_helper/helper_session.h"
#include "tarnivel/deployment.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  signal(SIGPIPE, SIG_IGN);
  tarnivel::platform::install_helper::HelperConfig config;
  config.installer = tarnivel::deployment::kPackageInstaller;
  config.installer_options = {std::string("--root=") + argv[2], "--force-script-chrootless",
                              "--log=/dev/null"};
  if (geteuid() != 0) config.installer_options.emplace_back("--force-not-root");
  config.package_name = tarnivel::deployment::kPackageName;
  config.package_check.resources_dir = argv[3];
  config.package_check.staging_dir = argv[1];
  config.package_check.requester = getuid();
  return tarnivel::platform::install_helper::ServeRequests(config, STDIN_FILENO, STDOUT_FILENO);
}
