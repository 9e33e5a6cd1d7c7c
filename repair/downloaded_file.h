// A download's own file. Every download writes its body to a file of its own, created under a
// unique name in the per-user packages folder (O_EXCL, mode 0600) and hashed while it is written,
// so the digests describe exactly the bytes that a later install or open uses: no other download
// ever shares or replaces it. The file is removed when its last owner lets it go.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarnivel {

// The folder component packages are downloaded into: "packages" in the per-user data folder.
std::string PackagesDir();

// The largest body a download accepts, in bytes: the deployment setting, unless a test set
// another with SetDownloadSizeLimit.
int64_t DownloadSizeLimit();
// Replaces the limit for this process; 0 or less restores the deployment setting.
void SetDownloadSizeLimit(int64_t bytes);

class DownloadedFile {
 public:
  DownloadedFile(std::string path, int64_t size, std::string md5, std::string sha256, bool https);
  ~DownloadedFile();  // removes the file
  DownloadedFile(DownloadedFile&& other) noexcept;
  DownloadedFile& operator=(DownloadedFile&& other) noexcept;
  DownloadedFile(const DownloadedFile&) = delete;
  DownloadedFile& operator=(const DownloadedFile&) = delete;

  const std::string& path() const { return path_; }
  int64_t size() const { return size_; }
  // Lower-case hexadecimal digests of the whole body.
  const std::string& md5() const { return md5_; }
  const std::string& sha256() const { return sha256_; }
  // True when every request of the download, redirects included, went over HTTPS.
  bool https() const { return https_; }

  // True when every digest given (not empty) equals the body's: `md5` as text (case matters, as
  // for every catalogue MD5), `sha256` in either case. True also when neither is given.
  bool AgreesWith(const std::string& md5, const std::string& sha256) const;

 private:
  void Remove();

  std::string path_;
  int64_t size_ = 0;
  std::string md5_;
  std::string sha256_;
  bool https_ = false;
};

// Writes a copy of `file` atomically into `dir` under the bare file name of `suggested_name` (any
// leading folders dropped), replacing a file of that name. Returns the name, or nothing when the
// name is empty, "." or ".." or the copy could not be written.
std::optional<std::string> SaveDownloadedFile(const std::string& dir, const DownloadedFile& file,
                                              const std::string& suggested_name);

}  // namespace tarnivel
