// tarnivel-install-helper: started once per run of the assistant through pkexec, which has
// authorised it and cleared its environment. It serves the assistant on its standard input and
// output and takes no options: what it may run is fixed when it is built, and the keys it checks
// packages with are found from its own place, never from anything its caller says.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/paths.h"
#include "platform/linux/install_helper/helper_session.h"
#include "tarnivel/deployment.h"

namespace {

constexpr char kStagingParent[] = "/var/cache/tarnivel";
constexpr char kStagingDir[] = "/var/cache/tarnivel/staging";

// pkexec names the user it acts for; started any other way the helper serves its own user.
uid_t Requester() {
  const char* value = std::getenv("PKEXEC_UID");
  if (value == nullptr || value[0] == '\0') return getuid();
  char* end = nullptr;
  const unsigned long uid = std::strtoul(value, &end, 10);
  return *end == '\0' ? static_cast<uid_t>(uid) : static_cast<uid_t>(-1);
}

}  // namespace

int main(int argc, char**) {
  if (argc != 1) return 2;
  // A vanished assistant must not end an install half way.
  signal(SIGPIPE, SIG_IGN);
  umask(022);
  mkdir(kStagingParent, 0755);

  tarnivel::platform::install_helper::HelperConfig config;
  config.installer = tarnivel::deployment::kPackageInstaller;
  config.package_name = tarnivel::deployment::kPackageName;
  config.package_check.resources_dir = tarnivel::paths::DiscoverResourcesDir();
  config.package_check.staging_dir = kStagingDir;
  config.package_check.requester = Requester();
  return tarnivel::platform::install_helper::ServeRequests(config, STDIN_FILENO, STDOUT_FILENO);
}
