/*
 * Test helpers for repair tests. They count the scripts the page received, pump the main context
 * until no pending work is left, build real .deb files with dpkg-deb, create a scratch dpkg
 * database and read installed versions back from its status file, and compute MD5 and SHA-256 hex
 * digests with GLib. Every external tool goes through RunTool, which throws on any failure.
 * RunScratchDpkg turns that throw into false.
 */
#include "tests/repair/repair_fixtures.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "base/glib_handles.h"
#include "base/main_thread.h"
#include "tests/support/temp_home.h"

namespace tarnivel::testing {
namespace {

// Runs argv without a shell; throws with its standard error when it fails.
void RunTool(const std::vector<std::string>& argv) {
  std::vector<gchar*> vector;
  // The pointers stay valid only while argv lives, which covers the synchronous spawn below.
  for (const std::string& argument : argv) vector.push_back(const_cast<gchar*>(argument.c_str()));
  vector.push_back(nullptr);
  gchar* standard_output = nullptr;
  gchar* standard_error = nullptr;
  gint status = 0;
  GErrorPtr error;
  const gboolean ran =
      g_spawn_sync(nullptr, vector.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                   &standard_output, &standard_error, &status, error.out());
  const GCharPtr out(standard_output);
  const GCharPtr err(standard_error);
  std::string message = err != nullptr ? err.get() : "";
  // If the spawn itself failed there is no standard error to report, so GLib's error message is
  // used instead.
  if (!ran) message = error.message();
  // Both a failed spawn and a nonzero or abnormal exit status throw.
  if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
    throw std::runtime_error(argv.front() + " failed: " + message);
  }
}

// Owner gets read, write and execute; group and others get read and execute.
constexpr std::filesystem::perms kScriptMode =
    std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
    std::filesystem::perms::others_exec;

std::vector<std::string> ScratchOptions(const std::string& root) {
  std::vector<std::string> options{"dpkg", "--root=" + root, "--force-script-chrootless",
                                   "--log=/dev/null"};
  // Adds --force-not-root only when not running as root, so the same tests work for unprivileged
  // users.
  if (geteuid() != 0) options.emplace_back("--force-not-root");
  return options;
}

}  // namespace

int CountOf(const std::vector<std::string>& scripts, const std::string& script) {
  return static_cast<int>(std::count(scripts.begin(), scripts.end(), script));
}

int CountStartingWith(const std::vector<std::string>& scripts, const std::string& prefix) {
  return static_cast<int>(std::count_if(scripts.begin(), scripts.end(), [&](const std::string& s) {
    return s.rfind(prefix, 0) == 0;
  }));
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  return IterateMainContextUntil(done, limit);
}

bool PumpUntilIdle(std::chrono::seconds limit) {
  // After the pending count reaches zero, callbacks already queued by finished threads may still
  // wait in the default context. They are drained without blocking, so their effects are visible
  // when this returns.
  const bool idle = PumpUntil([] { return PendingWork::Count() == 0; }, limit);
  while (g_main_context_pending(g_main_context_default())) {
    g_main_context_iteration(g_main_context_default(), FALSE);
  }
  return idle;
}

std::string BuildDeb(const std::string& dir, const std::string& package, const std::string& version,
                     const std::map<std::string, std::string>& files) {
  const std::string tree = dir + "/" + package + "-tree";
  // Removes any tree left from an earlier build of the same package, so stale files cannot end up
  // in the archive.
  std::filesystem::remove_all(tree);
  WriteFile(tree + "/DEBIAN/control", "Package: " + package + "\nVersion: " + version +
                                          "\nArchitecture: all\n"
                                          "Maintainer: Tarnivel Tests <tests@tarnivel.invalid>\n"
                                          "Description: test component " +
                                          package + "\n");
  for (const auto& [path, contents] : files) {
    WriteFile(tree + "/" + path, contents);
    // Maintainer scripts must be executable for dpkg-deb to take them.
    if (path.rfind("DEBIAN/", 0) == 0) std::filesystem::permissions(tree + "/" + path, kScriptMode);
  }
  const std::string deb = dir + "/" + package + "_" + version + ".deb";
  // --root-owner-group records files as owned by root in the archive, whoever builds it.
  RunTool({"dpkg-deb", "--root-owner-group", "-Zgzip", "--build", tree, deb});
  std::filesystem::remove_all(tree);
  return deb;
}

void MakeScratchDpkgRoot(const std::string& root) {
  std::filesystem::create_directories(root + "/var/lib/dpkg/info");
  std::filesystem::create_directories(root + "/var/lib/dpkg/updates");
  WriteFile(root + "/var/lib/dpkg/status", "");
}

std::string InstalledVersion(const std::string& root, const std::string& package) {
  std::istringstream status(ReadFile(root + "/var/lib/dpkg/status"));
  std::string line;
  bool in_package = false;
  bool installed = false;
  std::string version;
  // A stanza only counts if it names the package and has the installed status. Field order inside
  // a stanza does not matter, because the flags are reset only at blank lines.
  auto finish = [&] { return in_package && installed ? version : std::string(); };
  while (std::getline(status, line)) {
    if (line.empty()) {
      // A blank line ends a stanza. For example, a stanza with "Package: p", "Status: install ok
      // installed" and "Version: 1.0" returns "1.0" here.
      if (!finish().empty()) return finish();
      in_package = installed = false;
      version.clear();
    } else if (line == "Package: " + package) {
      in_package = true;
    } else if (line == "Status: install ok installed") {
      installed = true;
    } else if (line.rfind("Version: ", 0) == 0) {
      version = line.substr(9);
    }
  }
  // Handles a final stanza with no blank line after it.
  return finish();
}

bool RunScratchDpkg(const std::string& root, const std::vector<std::string>& args) {
  std::vector<std::string> argv = ScratchOptions(root);
  argv.insert(argv.end(), args.begin(), args.end());
  try {
    RunTool(argv);
    return true;
  } catch (const std::runtime_error&) {
    // Any spawn failure or nonzero exit becomes false; the error text is dropped.
    return false;
  }
}

namespace {

std::string ChecksumHex(GChecksumType type, const std::string& bytes) {
  // GLib returns a newly allocated lowercase hex string, which GCharPtr frees after it is copied.
  const GCharPtr digest(g_compute_checksum_for_data(
      type, reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
  return std::string(digest.get());
}

}  // namespace

std::string Md5Hex(const std::string& bytes) {
  return ChecksumHex(G_CHECKSUM_MD5, bytes);
}

std::string Sha256Hex(const std::string& bytes) {
  return ChecksumHex(G_CHECKSUM_SHA256, bytes);
}

}  // namespace tarnivel::testing
