// Which packages the privileged side installs. With a signing key deployed, only a package whose
// digests an `installer` record of the bank's signed catalogue gives; without one, the package
// whose MD5 the caller names (the caller is then trusted, as before catalogues were signed).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "trust/catalogue_records.h"
#include "trust/catalogue_signature.h"
#include "trust/signed_catalogue.h"

namespace tarnivel {

// The digests of the bytes that would be installed, as lower-case hexadecimal text.
struct PackageDigests {
  std::string md5;
  std::string sha256;
};

// Whether `record` describes the package of `digests`: its MD5 is 32 hex digits and equal, and
// its SHA-256, where it has one, is 64 hex digits and equal (case does not matter). A malformed
// digest matches nothing.
bool RecordMatches(const st_download_info& record, const PackageDigests& digests);

class InstallRule {
 public:
  // The rule of the keys deployed in `resources_dir` (the signing key, held to `owners`, and
  // the catalogue key) for the signed catalogue the caller sent, if any.
  static InstallRule ForDeployment(const std::string& resources_dir, KeyFileOwners owners,
                                   const SignedCatalogue* catalogue);

  // True when no package at all would be admitted: refuse before looking at the package.
  bool AdmitsNothing() const { return refused_; }
  // Whether the package of `staged` may be installed; `caller_md5` counts only without a
  // signing key.
  bool Admits(const PackageDigests& staged, std::string_view caller_md5) const;
  // Whether a signing key decides (false: the caller's digest does).
  bool is_signed() const { return signed_; }
  // Why nothing is admitted.
  const std::string& problem() const { return problem_; }

 private:
  bool signed_ = false;
  bool refused_ = false;
  std::string problem_;
  std::vector<st_download_info> listed_;
};

}  // namespace tarnivel
