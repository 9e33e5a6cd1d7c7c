/*
 * Owns a download's file on disk and removes it when the owner goes. A move hands the path over
 * and leaves the source with none, so only one object removes the file. The file also keeps the
 * process-wide download size limit, and saves a copy under a caller's name by writing a temporary
 * file beside the target and renaming it over that name.
 */
#include "repair/downloaded_file.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "base/unique_fd.h"
#include "tarnivel/deployment.h"

namespace tarnivel {
namespace {

// 0 means no limit was set, so the deployment setting applies.
std::atomic<int64_t> g_size_limit{0};

std::string BareFileName(const std::string& suggested_name) {
  // Keeps what follows the last slash: "a/b/c.deb" gives "c.deb", and "dir/" gives an empty name,
  // which SaveDownloadedFile rejects.
  const size_t slash = suggested_name.rfind('/');
  return slash == std::string::npos ? suggested_name : suggested_name.substr(slash + 1);
}

bool CopyContents(int from, int to) {
  std::vector<char> block(1024 * 1024);
  for (;;) {
    const ssize_t n = read(from, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // A write may take only part of the block; the rest is written before reading on.
    for (ssize_t done = 0; done < n;) {
      const ssize_t written = write(to, block.data() + done, static_cast<size_t>(n - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      done += written;
    }
  }
}

// Copies `source` to a temporary file beside the target and renames it into place, so that the
// name never shows a partly written file.
bool CopyFileAtomically(const std::string& source, const std::string& dir,
                        const std::string& name) {
  const UniqueFd from(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!from) return false;
  // The temporary file sits in the target folder, so the rename stays on one file system and
  // replaces the name in one step.
  std::string temporary = dir + "/.download-XXXXXX";
  UniqueFd to(g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0600));
  if (!to) return false;
  const bool written =
      CopyContents(from.get(), to.get()) && fsync(to.get()) == 0 && close(to.release()) == 0;
  if (written && rename(temporary.c_str(), (dir + "/" + name).c_str()) == 0) return true;
  // On any failure the temporary file is removed, and an existing file of that name is left as it
  // was.
  g_unlink(temporary.c_str());
  return false;
}

}  // namespace

std::string PackagesDir() {
  const std::string dir = paths::DataDir() + "/packages";
  paths::EnsureDir(dir);
  return dir;
}

int64_t DownloadSizeLimit() {
  const int64_t limit = g_size_limit.load();
  return limit > 0 ? limit : static_cast<int64_t>(deployment::kDownloadLimitBytes);
}

void SetDownloadSizeLimit(int64_t bytes) {
  // Negative values are stored as 0, so they also restore the deployment setting.
  g_size_limit = bytes > 0 ? bytes : 0;
}

DownloadedFile::DownloadedFile(std::string path, int64_t size, std::string md5, std::string sha256,
                               bool https)
    : path_(std::move(path)),
      size_(size),
      md5_(std::move(md5)),
      sha256_(std::move(sha256)),
      https_(https) {}

DownloadedFile::~DownloadedFile() {
  Remove();
}

DownloadedFile::DownloadedFile(DownloadedFile&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      size_(other.size_),
      md5_(std::move(other.md5_)),
      sha256_(std::move(other.sha256_)),
      https_(other.https_) {}

DownloadedFile& DownloadedFile::operator=(DownloadedFile&& other) noexcept {
  if (this != &other) {
    // The file this object held is removed before it takes the other's.
    Remove();
    path_ = std::exchange(other.path_, {});
    size_ = other.size_;
    md5_ = std::move(other.md5_);
    sha256_ = std::move(other.sha256_);
    https_ = other.https_;
  }
  return *this;
}

void DownloadedFile::Remove() {
  if (!path_.empty()) g_unlink(path_.c_str());
  path_.clear();
}

bool DownloadedFile::AgreesWith(const std::string& md5, const std::string& sha256) const {
  // An empty expectation is skipped; the SHA-256 comparison ignores case, the MD5 one does not.
  return (md5.empty() || md5 == md5_) &&
         (sha256.empty() || g_ascii_strcasecmp(sha256.c_str(), sha256_.c_str()) == 0);
}

std::optional<std::string> SaveDownloadedFile(const std::string& dir, const DownloadedFile& file,
                                              const std::string& suggested_name) {
  const std::string name = BareFileName(suggested_name);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  if (!CopyFileAtomically(file.path(), dir, name)) return std::nullopt;
  return name;
}

}  // namespace tarnivel
