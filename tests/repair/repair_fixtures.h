// Fixtures for repair tests: counting what the page received, a main-context pump, Debian
// packages built for real and scratch dpkg roots.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/recording_page_host.h"

namespace tarnivel::testing {

// How many of `scripts` equal `script`, and how many start with `prefix`.
int CountOf(const std::vector<std::string>& scripts, const std::string& script);
int CountStartingWith(const std::vector<std::string>& scripts, const std::string& prefix);

// Runs the calling (main) thread's default context until `done` holds or `limit` has passed;
// false on the time limit.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::seconds limit = std::chrono::seconds(120));
// Pumps until no download or install thread is left, then runs whatever they queued last.
bool PumpUntilIdle(std::chrono::seconds limit = std::chrono::seconds(120));

// Builds `<dir>/<package>_<version>.deb` containing `files` (path inside the package -> text)
// with dpkg-deb and returns its path. Files under "DEBIAN/" other than the control file are
// maintainer scripts (e.g. "DEBIAN/postinst").
std::string BuildDeb(const std::string& dir, const std::string& package, const std::string& version,
                     const std::map<std::string, std::string>& files);
// Creates an empty dpkg database under `root`.
void MakeScratchDpkgRoot(const std::string& root);
// The Version of `package` when the database under `root` has it installed, else empty text.
std::string InstalledVersion(const std::string& root, const std::string& package);
// Runs dpkg against the scratch root with `args` (e.g. {"-i", deb}); true on exit status 0.
bool RunScratchDpkg(const std::string& root, const std::vector<std::string>& args);

std::string Md5Hex(const std::string& bytes);
std::string Sha256Hex(const std::string& bytes);

}  // namespace tarnivel::testing
