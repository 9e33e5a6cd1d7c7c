// Running the package installer with administrator rights. Auther (repair/) keeps the page side
// of it: argument limit, output blocks, callbacks, one run at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "trust/signed_catalogue.h"

namespace tarnivel::platform {

struct PrivilegedRun {
  std::string tool;
  std::vector<std::string> args;
  // MD5 of the package the caller verified, when the run installs one. It decides only where no
  // signing key is deployed; then the runner installs only a copy with exactly this digest.
  std::string package_md5;
  // The bank's signed catalogue the package was chosen from, when it was signature-checked: with
  // a signing key deployed, the runner installs only a copy that this catalogue lists.
  std::shared_ptr<const SignedCatalogue> catalogue = {};
};

class PrivilegedRunner {
 public:
  virtual ~PrivilegedRunner() = default;

  // The one authorisation of the run; may show the desktop's password dialog. True when runs
  // will be allowed.
  virtual bool Authorise() = 0;

  // Runs `run.tool` and passes its standard output to `output` as it arrives, in pieces of any
  // size, until the output ends. Returns 0 when the tool was started, otherwise a non-zero
  // status (an errno value) and nothing is passed to `output`.
  virtual int Run(const PrivilegedRun& run,
                  const std::function<void(std::string_view)>& output) = 0;
};

}  // namespace tarnivel::platform
