#include "platform/linux/install_helper/package_check.h"

#include <fcntl.h>
#include <glib.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

#include "base/digest.h"
#include "base/unique_fd.h"
#include "trust/install_rule.h"

namespace tarnivel::platform::install_helper {
namespace {

constexpr size_t kCopyBlock = 256 * 1024;

struct Staging {
  int status = 0;
  StagedCopy copy;
  PackageDigests digests;
};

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

// Opens the package the assistant saved, only when it is a plain file of the requesting user and
// not through a link at its end. The name is looked at before anything is opened for reading:
// opening a device as root can have effects of its own.
int OpenRequesterFile(const std::string& path, uid_t requester, UniqueFd& file) {
  const UniqueFd named(open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!named) return errno;
  struct stat info {};
  if (fstat(named.get(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode) || info.st_uid != requester) return EACCES;
  // Reopening the descriptor reads the very file that was looked at, whatever the name now is.
  const std::string reopen = "/proc/self/fd/" + std::to_string(named.get());
  file.reset(open(reopen.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  return file ? 0 : errno;
}

bool WriteAll(int to, const char* bytes, size_t size) {
  for (size_t written = 0; written < size;) {
    const ssize_t w = write(to, bytes + written, size - written);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    written += static_cast<size_t>(w);
  }
  return true;
}

// Copies `from` to `to` and returns the digests of exactly the bytes written.
std::optional<PackageDigests> CopyWithDigests(int from, int to) {
  Digest md5(EVP_md5());
  Digest sha256(EVP_sha256());
  std::unique_ptr<char[]> block = std::make_unique<char[]>(kCopyBlock);
  for (;;) {
    const ssize_t n = read(from, block.get(), kCopyBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    const auto size = static_cast<size_t>(n);
    if (!md5.Update(block.get(), size) || !sha256.Update(block.get(), size) ||
        !WriteAll(to, block.get(), size)) {
      return std::nullopt;
    }
  }
  std::optional<std::string> md5_hex = md5.FinishHex();
  std::optional<std::string> sha256_hex = sha256.FinishHex();
  if (!md5_hex || !sha256_hex) return std::nullopt;
  return PackageDigests{std::move(*md5_hex), std::move(*sha256_hex)};
}

// Takes this process's own copy of the package: what the installer reads afterwards cannot be
// swapped by anybody else.
Staging StageCopy(const PackageCheckPlace& place, const std::string& package_path) {
  if (int status = EnsurePrivateDir(place.staging_dir); status != 0) return {status, {}, {}};
  UniqueFd source;
  if (int status = OpenRequesterFile(package_path, place.requester, source); status != 0) {
    return {status, {}, {}};
  }
  std::string name = place.staging_dir + "/package-XXXXXX.deb";
  UniqueFd copy(mkostemps(name.data(), 4, O_CLOEXEC));
  if (!copy) return {errno, {}, {}};
  Staging staging{0, StagedCopy(name), {}};
  std::optional<PackageDigests> digests = CopyWithDigests(source.get(), copy.get());
  if (!digests) return {EIO, {}, {}};
  staging.digests = std::move(*digests);
  return staging;
}

}  // namespace

StagedCopy::StagedCopy(StagedCopy&& other) noexcept : path_(std::exchange(other.path_, {})) {}

StagedCopy::~StagedCopy() {
  if (!path_.empty()) unlink(path_.c_str());
}

CheckedPackage CheckPackage(const PackageCheckPlace& place, const std::string& package_path,
                            std::string_view caller_md5, const SignedCatalogue* catalogue) {
  const InstallRule rule =
      InstallRule::ForDeployment(place.resources_dir, KeyFileOwners::kThisUserOrRoot, catalogue);
  if (rule.AdmitsNothing()) {
    g_warning("install refused: %s", rule.problem().c_str());
    return {EKEYREJECTED, {}};
  }
  Staging staging = StageCopy(place, package_path);
  if (staging.status != 0) return {staging.status, {}};
  if (!rule.Admits(staging.digests, caller_md5)) {
    g_warning("install refused: the package (MD5 %s) is not %s", staging.digests.md5.c_str(),
              rule.is_signed() ? "listed in the signed catalogue" : "the one that was named");
    return {EACCES, {}};
  }
  return {0, std::move(staging.copy)};
}

}  // namespace tarnivel::platform::install_helper
