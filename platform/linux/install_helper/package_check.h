// What the privileged side does before it installs a package: it takes a private copy, hashes
// exactly the bytes it copied, and keeps the copy only when the deployment's install rule admits
// those digests. The helper and the direct runner share it.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "trust/signed_catalogue.h"

namespace tarnivel::platform::install_helper {

struct PackageCheckPlace {
  // Where the deployed keys are found (the installation's resources folder).
  std::string resources_dir;
  // Where private copies are kept while they install; created 0700 and refused unless it is this
  // process's own and closed to everybody else.
  std::string staging_dir;
  // The user whose package files are accepted.
  uid_t requester = 0;
};

// Removes the staged copy when it goes, whatever happened.
class StagedCopy {
 public:
  StagedCopy() = default;
  explicit StagedCopy(std::string path) : path_(std::move(path)) {}
  StagedCopy(StagedCopy&& other) noexcept;
  StagedCopy& operator=(StagedCopy&&) = delete;
  ~StagedCopy();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct CheckedPackage {
  // 0 when `copy` may be installed; otherwise an errno value: EKEYREJECTED when the signing key
  // or the signed catalogue does not hold, EACCES when the package is not one that is admitted
  // (or not a plain file of the requester), others when it could not be copied.
  int status = 0;
  StagedCopy copy;
};

// The checked private copy of the package at `package_path`. `caller_md5` counts only where no
// signing key is deployed; `catalogue` is the signed catalogue that came with the request.
CheckedPackage CheckPackage(const PackageCheckPlace& place, const std::string& package_path,
                            std::string_view caller_md5, const SignedCatalogue* catalogue);

}  // namespace tarnivel::platform::install_helper
