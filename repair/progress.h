// A component package's order as it travels from the catalogue to the installer, and the
// receiver of its download's progress.
#pragma once

#include <memory>
#include <string>

#include "trust/signed_catalogue.h"

namespace tarnivel {

struct RepairOrder {
  std::string param;        // the component type the page asked to repair
  std::string type;         // the page's tag for the request ("0" when it sent none)
  std::string md5;          // the catalogue's digest of the package
  std::string sha256 = {};  // the catalogue's SHA-256 of the package, where it gives one
  // The download's own file, once its bytes matched the digests: what the install installs.
  std::string path = {};
  // The signature-checked catalogue the order comes from (null when catalogues are not signed):
  // the privileged side checks the package against it.
  std::shared_ptr<const SignedCatalogue> catalogue = {};

  bool operator==(const RepairOrder&) const = default;
};

// Receiver of a download's progress reports.
class ProGress {
 public:
  virtual ~ProGress() = default;
  // `fraction` is received bytes divided by the announced length; `param` is the downloader's
  // delegateParam, handed back unchanged.
  virtual void postPro_with(double fraction, const RepairOrder& param) = 0;
};

}  // namespace tarnivel
