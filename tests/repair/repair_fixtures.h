// Fixtures for repair tests: a page host that records what the page receives, a main-context
// pump, Debian packages built for real and scratch dpkg roots.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/page_host.h"

namespace tarnivel::testing {

class RecordingPageHost final : public PageHost {
 public:
  bool CreateWebView() override { return true; }
  void LoadPage(const std::string&) override {}
  void EvaluateScript(const std::string& script, std::function<void(bool)> completion) override;
  void ShowAlert(const std::string&, const std::string&) override {}
  std::string WebEngineVersion() const override { return {}; }

  std::vector<std::string> scripts() const;
  // How many scripts equal `script`, and how many start with `prefix`.
  int CountOf(const std::string& script) const;
  int CountStartingWith(const std::string& prefix) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
};

// Runs the calling (main) thread's default context until `done` holds or `limit` has passed;
// false on the time limit.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::seconds limit = std::chrono::seconds(120));
// Pumps until no download or install thread is left, then runs whatever they queued last.
bool PumpUntilIdle(std::chrono::seconds limit = std::chrono::seconds(120));

// Builds `<dir>/<package>_<version>.deb` containing `files` (path inside the package -> text)
// with dpkg-deb and returns its path.
std::string BuildDeb(const std::string& dir, const std::string& package, const std::string& version,
                     const std::map<std::string, std::string>& files);
// Creates an empty dpkg database under `root`.
void MakeScratchDpkgRoot(const std::string& root);
// The Version of `package` when the database under `root` has it installed, else empty text.
std::string InstalledVersion(const std::string& root, const std::string& package);
// Runs dpkg against the scratch root with `args` (e.g. {"-i", deb}); true on exit status 0.
bool RunScratchDpkg(const std::string& root, const std::vector<std::string>& args);

std::string Md5Hex(const std::string& bytes);

}  // namespace tarnivel::testing
