/*
 * Runs the privileged helper's request loop. After announcing readiness, it reads each request
 * through Conversation and plans it with PlanRequest, which accepts only the configured installer
 * with exactly two arguments. Those arguments either remove the configured package or install a
 * package file, which CheckPackage first checks against the latest signed catalogue; the installer
 * then runs on the checked copy. Outcomes travel as frames: a started frame with 0 or an error
 * status, output frames relaying the installer, then an ended frame with its wait status. Once a
 * write fails, sending stops but the installer still runs to completion.
 */
#include "platform/linux/install_helper/helper_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "base/child_process.h"
#include "base/unique_fd.h"
#include "platform/linux/install_helper/conversation.h"
#include "platform/linux/install_helper/package_check.h"
#include "platform/linux/install_helper/protocol.h"

namespace tarnivel::platform::install_helper {
namespace {

// The size of each read of installer output, and so the largest payload of one output frame.
constexpr size_t kRelayBlock = 64 * 1024;

// Holds the config by reference, so it must not outlive the config given to ServeRequests.
class Session {
 public:
  Session(const HelperConfig& config, int out_fd) : config_(config), out_fd_(out_fd) {}

  void Serve(const Request& request, const SignedCatalogue* catalogue) {
    const RequestPlan plan = PlanRequest(config_, request);
    std::optional<int> ended;
    switch (plan.action) {
      case RequestPlan::Action::kRefuse:
        Refuse(EACCES);
        return;
      case RequestPlan::Action::kRemove:
        ended = RunInstaller({"-r", plan.operand});
        break;
      case RequestPlan::Action::kInstall: {
        const CheckedPackage checked =
            CheckPackage(config_.package_check, plan.operand, request.package_md5, catalogue);
        if (checked.status != 0) {
          Refuse(checked.status);
          return;
        }
        ended = RunInstaller({"-i", checked.copy.path()});
        // The copy goes before the assistant hears of the end.
        break;
      }
    }
    // Refusals and failed spawns return without an ended frame; a failed spawn's refusal is
    // already sent inside RunInstaller.
    if (ended) Send(kEnded, std::to_string(*ended));
  }

 private:
  // A refusal reuses the started frame, carrying a nonzero status in place of 0, e.g. EACCES for a
  // request that plans to nothing.
  void Refuse(int status) { Send(kStarted, std::to_string(status)); }

  // Runs the installer with `action` and relays its output; its wait status, or nothing when it
  // could not be started (the refusal is sent).
  std::optional<int> RunInstaller(const std::vector<std::string>& action) {
    // The order is installer, its configured options, then the action, e.g. installer, options,
    // -i, copy path.
    std::vector<std::string> argv{config_.installer};
    argv.insert(argv.end(), config_.installer_options.begin(), config_.installer_options.end());
    argv.insert(argv.end(), action.begin(), action.end());

    int pipe_fds[2];
    // Both ends are close-on-exec; the write end is handed to SpawnTool for the installer's
    // output.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
      Refuse(errno);
      return std::nullopt;
    }
    UniqueFd output(pipe_fds[0]);
    UniqueFd output_end(pipe_fds[1]);
    pid_t pid = -1;
    if (int status = SpawnTool(argv, -1, output_end.get(), pid); status != 0) {
      Refuse(status);
      return std::nullopt;
    }
    // Closing the parent's write end lets the read loop see end of file once the installer exits;
    // left open, RelayOutput would block forever.
    output_end.reset();
    // The started frame goes out only after a successful spawn, and before any output.
    Send(kStarted, "0");
    RelayOutput(output.get());
    // The child is reaped only after its output ends, and its wait status becomes the ended frame.
    return WaitForChild(pid);
  }

  // Reads the installer's output to its end even when the assistant has gone away: an install
  // that is under way is allowed to finish.
  void RelayOutput(int fd) {
    std::unique_ptr<char[]> block = std::make_unique<char[]>(kRelayBlock);
    for (;;) {
      const ssize_t n = read(fd, block.get(), kRelayBlock);
      // An interrupted read is retried; end of file or an error ends the relay.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      Send(kOutput, std::string_view(block.get(), static_cast<size_t>(n)));
    }
  }

  void Send(char kind, std::string_view payload) {
    // After the first failed write peer_present_ stays false, so later frames are dropped
    // unwritten.
    if (peer_present_) peer_present_ = WriteFrame(out_fd_, kind, payload);
  }

  const HelperConfig& config_;
  int out_fd_;
  bool peer_present_ = true;
};

}  // namespace

// Only the configured installer with exactly two arguments qualifies: -r only for the configured
// package, -i with any operand, which CheckPackage vets later; anything else gets the default
// plan.
RequestPlan PlanRequest(const HelperConfig& config, const Request& request) {
  const std::vector<std::string>& args = request.args;
  if (request.tool != config.installer || args.size() != 2) return {};
  if (args[0] == "-r" && args[1] == config.package_name) {
    return {RequestPlan::Action::kRemove, args[1]};
  }
  if (args[0] == "-i") return {RequestPlan::Action::kInstall, args[1]};
  return {};
}

int ServeRequests(const HelperConfig& config, int in_fd, int out_fd) {
  // The ready frame is written first; if that fails, no request is read and 1 is returned.
  if (!WriteFrame(out_fd, kReady, "1")) return 1;
  Conversation conversation(in_fd);
  Session session(config, out_fd);
  while (std::optional<Request> request = conversation.NextRequest()) {
    // The catalogue is fetched per request, so each run is checked against the catalogue completed
    // before it.
    session.Serve(*request, conversation.catalogue());
  }
  // 2 when the input broke the protocol, 0 when it simply ended.
  return conversation.broken() ? 2 : 0;
}

}  // namespace tarnivel::platform::install_helper
