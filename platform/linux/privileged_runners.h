// The Linux ways to run the package installer with administrator rights.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "platform/linux/install_helper/protocol.h"
#include "platform/privileged_runner.h"

namespace tarnivel::platform {

// Runs the tool as a child of this process: for an assistant that already runs as root, and for
// installs into a scratch dpkg root, which need no rights at all. A package install goes through
// the helper's own check first (install_helper/package_check.h), with this process's resources
// folder.
class DirectRunner final : public PrivilegedRunner {
 public:
  bool Authorise() override { return true; }
  int Run(const PrivilegedRun& run, const std::function<void(std::string_view)>& output) override;
};

// Runs through the install helper, which `launch_command` starts once (pkexec and the helper's
// path; the polkit authorisation is that start). Runs take turns on the one helper.
class HelperRunner final : public PrivilegedRunner {
 public:
  explicit HelperRunner(std::vector<std::string> launch_command);
  ~HelperRunner() override;

  bool Authorise() override;
  int Run(const PrivilegedRun& run, const std::function<void(std::string_view)>& output) override;

 private:
  bool StartHelper();
  void Disconnect();
  // Sends `catalogue` unless the helper has it already; false when the helper is gone.
  bool SendCatalogue(const std::shared_ptr<const SignedCatalogue>& catalogue);

  std::mutex mutex_;
  std::vector<std::string> launch_command_;
  bool started_ = false;
  UniqueFd socket_;
  std::unique_ptr<install_helper::FrameReader> reader_;
  pid_t pid_ = -1;
  std::shared_ptr<const SignedCatalogue> sent_catalogue_;
  bool catalogue_sent_ = false;
};

// The runner the assistant uses: direct when it runs as root or a scratch dpkg root is set,
// otherwise the install helper through pkexec.
class LinuxPrivilegedRunner final : public PrivilegedRunner {
 public:
  bool Authorise() override;
  int Run(const PrivilegedRun& run, const std::function<void(std::string_view)>& output) override;

 private:
  PrivilegedRunner& Chosen();

  std::once_flag chosen_once_;
  std::unique_ptr<PrivilegedRunner> chosen_;
};

// The install helper of this installation (beside the executable in the build tree, in the
// installed libexec folder otherwise).
std::string InstallHelperPath();

}  // namespace tarnivel::platform
