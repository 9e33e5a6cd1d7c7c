#include "platform/linux/privileged_runners.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/child_process.h"
#include "base/glib_handles.h"
#include "base/paths.h"
#include "platform/linux/install_helper/package_check.h"
#include "platform/package_installer.h"
#include "tarnivel/deployment.h"

namespace tarnivel::platform {
namespace {

constexpr size_t kPipeReadSize = 1024;
constexpr char kPkexec[] = "/usr/bin/pkexec";
constexpr char kHelperName[] = "tarnivel-install-helper";

std::string ExecutableDir() {
  GCharPtr path(g_file_read_link("/proc/self/exe", nullptr));
  if (!path) return ".";
  GCharPtr dir(g_path_get_dirname(path.get()));
  return dir.get();
}

// pkexec matches the polkit action by the helper's real path.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// A run of the package installer that installs one package file, named last.
bool InstallsPackage(const PrivilegedRun& run) {
  return run.tool == deployment::kPackageInstaller && run.args.size() >= 2 &&
         run.args[run.args.size() - 2] == "-i";
}

// The direct runner checks packages as the helper does, with this process's own resources
// folder and a staging folder of this user's.
install_helper::PackageCheckPlace DirectPackageCheckPlace() {
  return {paths::ResourcesDir(), paths::DataDir() + "/staging", getuid()};
}

}  // namespace

int DirectRunner::Run(const PrivilegedRun& run,
                      const std::function<void(std::string_view)>& output) {
  std::vector<std::string> argv{run.tool};
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  // The same check as the helper's, in process: what dpkg reads is a private copy of a package
  // that the rule admits.
  std::optional<install_helper::CheckedPackage> checked;
  if (InstallsPackage(run)) {
    checked.emplace(install_helper::CheckPackage(DirectPackageCheckPlace(), argv.back(),
                                                 run.package_md5, run.catalogue.get()));
    if (checked->status != 0) return checked->status;
    argv.back() = checked->copy.path();
  }

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return errno;
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);

  pid_t pid = -1;
  if (int status = SpawnTool(argv, -1, write_end.get(), pid); status != 0) return status;
  write_end.reset();

  char block[kPipeReadSize];
  for (;;) {
    const ssize_t n = read(read_end.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output(std::string_view(block, static_cast<size_t>(n)));
  }
  WaitForChild(pid);
  return 0;
}

HelperRunner::HelperRunner(std::vector<std::string> launch_command)
    : launch_command_(std::move(launch_command)) {}

HelperRunner::~HelperRunner() {
  std::lock_guard lock(mutex_);
  Disconnect();
}

bool HelperRunner::Authorise() {
  std::lock_guard lock(mutex_);
  if (!started_) {
    started_ = true;
    if (!StartHelper()) Disconnect();
  }
  return static_cast<bool>(socket_);
}

bool HelperRunner::StartHelper() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  socket_.reset(pair[0]);
  UniqueFd helper_end(pair[1]);
  if (SpawnTool(launch_command_, helper_end.get(), helper_end.get(), pid_) != 0) {
    pid_ = -1;
    return false;
  }
  helper_end.reset();
  // Blocks while the desktop asks for the password: the helper speaks first once it runs.
  reader_ = std::make_unique<install_helper::FrameReader>(socket_.get());
  const std::optional<install_helper::Frame> ready = reader_->Next();
  return ready && ready->kind == install_helper::kReady;
}

void HelperRunner::Disconnect() {
  reader_.reset();
  socket_.reset();
  // The helper ends at the end of its input, after any install under way; never wait for that.
  if (pid_ > 0) waitpid(pid_, nullptr, WNOHANG);
  pid_ = -1;
  sent_catalogue_.reset();
  catalogue_sent_ = false;
}

bool HelperRunner::SendCatalogue(const std::shared_ptr<const SignedCatalogue>& catalogue) {
  // A catalogue is sent once and again only when the assistant holds another one.
  if (catalogue_sent_ && catalogue == sent_catalogue_) return true;
  if (!install_helper::WriteCatalogue(socket_.get(), catalogue.get())) return false;
  sent_catalogue_ = catalogue;
  catalogue_sent_ = true;
  return true;
}

int HelperRunner::Run(const PrivilegedRun& run,
                      const std::function<void(std::string_view)>& output) {
  std::lock_guard lock(mutex_);
  if (!socket_) return EPERM;
  if (!SendCatalogue(run.catalogue)) {
    Disconnect();
    return EPIPE;
  }
  const std::optional<std::string> request =
      install_helper::EncodeRequest({run.package_md5, run.tool, run.args});
  if (!request) return EINVAL;
  if (!install_helper::WriteFrame(socket_.get(), install_helper::kRequest, *request)) {
    Disconnect();
    return EPIPE;
  }

  const std::optional<install_helper::Frame> started = reader_->Next();
  const std::optional<int> status = started && started->kind == install_helper::kStarted
                                        ? install_helper::ParseStatus(started->payload)
                                        : std::nullopt;
  if (!status) {
    Disconnect();
    return EPIPE;
  }
  if (*status != 0) return *status;

  while (std::optional<install_helper::Frame> frame = reader_->Next()) {
    if (frame->kind == install_helper::kEnded) return 0;
    if (frame->kind != install_helper::kOutput) break;
    output(frame->payload);
  }
  // The output ended without the helper's end mark: it is gone, and later runs are refused.
  Disconnect();
  return 0;
}

bool LinuxPrivilegedRunner::Authorise() {
  return Chosen().Authorise();
}

int LinuxPrivilegedRunner::Run(const PrivilegedRun& run,
                               const std::function<void(std::string_view)>& output) {
  return Chosen().Run(run, output);
}

PrivilegedRunner& LinuxPrivilegedRunner::Chosen() {
  std::call_once(chosen_once_, [this] {
    if (!ScratchDpkgRoot().empty() || geteuid() == 0) {
      chosen_ = std::make_unique<DirectRunner>();
    } else {
      chosen_ =
          std::make_unique<HelperRunner>(std::vector<std::string>{kPkexec, InstallHelperPath()});
    }
  });
  return *chosen_;
}

std::string InstallHelperPath() {
  const std::string beside = ExecutableDir() + "/../libexec/tarnivel/" + kHelperName;
  if (g_file_test(beside.c_str(), G_FILE_TEST_IS_EXECUTABLE)) return RealPath(beside);
  return std::string(deployment::kInstallLibexecDir) + "/tarnivel/" + kHelperName;
}

}  // namespace tarnivel::platform
