#include "platform/linux/install_helper/helper_session.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

#include "base/child_process.h"
#include "base/digest.h"
#include "base/unique_fd.h"
#include "platform/linux/install_helper/protocol.h"

namespace tarnivel::platform::install_helper {
namespace {

constexpr size_t kCopyBlock = 256 * 1024;
constexpr size_t kRelayBlock = 64 * 1024;

// Removes the staged copy when the run is over, whatever happened.
class StagedCopy {
 public:
  StagedCopy() = default;
  explicit StagedCopy(std::string path) : path_(std::move(path)) {}
  StagedCopy(StagedCopy&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  StagedCopy& operator=(StagedCopy&&) = delete;
  ~StagedCopy() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Staging {
  int status = 0;
  StagedCopy copy;
};

bool IsLowerHexDigest(const std::string& digest) {
  return digest.size() == 32 && std::all_of(digest.begin(), digest.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string Lowercase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A verified copy is only worth something where nobody but this process can change it.
int EnsurePrivateDir(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    return EPERM;
  }
  return 0;
}

// Opens the package the assistant saved without following a link at its end, and only when it is
// a plain file of the requesting user.
int OpenRequesterFile(const std::string& path, uid_t requester, UniqueFd& file) {
  file.reset(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file) return errno;
  struct stat info {};
  if (fstat(file.get(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode) || info.st_uid != requester) return EACCES;
  return 0;
}

// Copies `from` to `to` and returns the MD5 of exactly the bytes written.
std::optional<std::string> CopyWithDigest(int from, int to) {
  Digest md5(EVP_md5());
  std::unique_ptr<char[]> block = std::make_unique<char[]>(kCopyBlock);
  for (;;) {
    const ssize_t n = read(from, block.get(), kCopyBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (!md5.Update(block.get(), static_cast<size_t>(n))) return std::nullopt;
    for (ssize_t written = 0; written < n;) {
      const ssize_t w = write(to, block.get() + written, static_cast<size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return std::nullopt;
      written += w;
    }
  }
  return md5.FinishHex();
}

// Takes the helper's own copy of the package and keeps it only when its digest is the expected
// one: what the installer reads afterwards cannot be swapped by anybody else.
Staging StageVerifiedCopy(const HelperConfig& config, const std::string& package_path,
                          const std::string& expected_md5) {
  const std::string expected = Lowercase(expected_md5);
  if (!IsLowerHexDigest(expected)) return {EACCES, {}};
  if (int status = EnsurePrivateDir(config.staging_dir); status != 0) return {status, {}};

  UniqueFd source;
  if (int status = OpenRequesterFile(package_path, config.requester, source); status != 0) {
    return {status, {}};
  }
  std::string name = config.staging_dir + "/package-XXXXXX.deb";
  UniqueFd copy(mkostemps(name.data(), 4, O_CLOEXEC));
  if (!copy) return {errno, {}};
  StagedCopy staged(name);
  const std::optional<std::string> digest = CopyWithDigest(source.get(), copy.get());
  if (!digest) return {EIO, {}};
  if (*digest != expected) return {EACCES, {}};
  return {0, std::move(staged)};
}

class Session {
 public:
  Session(const HelperConfig& config, int out_fd) : config_(config), out_fd_(out_fd) {}

  void Serve(const Request& request) {
    if (request.tool != config_.installer) {
      Refuse(EACCES);
      return;
    }
    const std::vector<std::string>& args = request.args;
    std::optional<int> ended;
    if (args.size() == 2 && args[0] == "-r" && args[1] == config_.package_name) {
      ended = RunInstaller({"-r", args[1]});
    } else if (args.size() == 2 && args[0] == "-i") {
      Staging staging = StageVerifiedCopy(config_, args[1], request.package_md5);
      if (staging.status != 0) {
        Refuse(staging.status);
        return;
      }
      ended = RunInstaller({"-i", staging.copy.path()});
      // The copy goes before the assistant hears of the end.
    } else {
      Refuse(EACCES);
      return;
    }
    if (ended) Send(kEnded, std::to_string(*ended));
  }

 private:
  void Refuse(int status) { Send(kStarted, std::to_string(status)); }

  // Runs the installer with `action` and relays its output; its wait status, or nothing when it
  // could not be started (the refusal is sent).
  std::optional<int> RunInstaller(const std::vector<std::string>& action) {
    std::vector<std::string> argv{config_.installer};
    argv.insert(argv.end(), config_.installer_options.begin(), config_.installer_options.end());
    argv.insert(argv.end(), action.begin(), action.end());

    int pipe_fds[2];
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
    output_end.reset();
    Send(kStarted, "0");
    RelayOutput(output.get());
    return WaitForChild(pid);
  }

  // Reads the installer's output to its end even when the assistant has gone away: an install
  // that is under way is allowed to finish.
  void RelayOutput(int fd) {
    std::unique_ptr<char[]> block = std::make_unique<char[]>(kRelayBlock);
    for (;;) {
      const ssize_t n = read(fd, block.get(), kRelayBlock);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      Send(kOutput, std::string_view(block.get(), static_cast<size_t>(n)));
    }
  }

  void Send(char kind, std::string_view payload) {
    if (peer_present_) peer_present_ = WriteFrame(out_fd_, kind, payload);
  }

  const HelperConfig& config_;
  int out_fd_;
  bool peer_present_ = true;
};

}  // namespace

int ServeRequests(const HelperConfig& config, int in_fd, int out_fd) {
  if (!WriteFrame(out_fd, kReady, "1")) return 1;
  FrameReader reader(in_fd);
  Session session(config, out_fd);
  while (std::optional<Frame> frame = reader.Next()) {
    if (frame->kind != kRequest) return 2;
    std::optional<Request> request = DecodeRequest(frame->payload);
    if (!request) return 2;
    session.Serve(*request);
  }
  return 0;
}

}  // namespace tarnivel::platform::install_helper
