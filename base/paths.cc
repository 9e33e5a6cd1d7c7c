/*
 * Computes Tarnivel's folders and executable paths from HOME, the XDG variables and
 * /proc/self/exe. One mutex guards the two paths that can be overridden, the resources folder and
 * the application path. ResourcesDir discovers its folder the first time it finds none set, and an
 * empty value set later leads to discovery again. The per-user folders are computed afresh on each
 * call, and DataDir creates its folder as it goes.
 */
#include "base/paths.h"

#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include "base/glib_handles.h"

namespace tarnivel::paths {
namespace {

std::mutex g_resources_mutex;
std::string g_resources_dir;
std::string g_application_path;

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // The XDG base directory rules ignore relative paths.
  if (value != nullptr && value[0] == '/') return value;
  return fallback;
}

std::string ExecutableDir() {
  std::string path = RunningExecutablePath();
  auto slash = path.rfind('/');
  // With no slash, such as an empty path when readlink failed, the current folder is used.
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool IsDir(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Reads one entry of user-dirs.dirs, e.g. XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string UserDirFromConfig(const std::string& key) {
  std::ifstream file(ConfigHome() + "/user-dirs.dirs");
  std::string line;
  const std::string prefix = key + "=\"";
  while (std::getline(file, line)) {
    // Needs the prefix, at least one more character, and a closing quote at the end; other lines
    // are skipped, and a missing file yields no lines.
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') {
      continue;
    }
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    // For "$HOME/Documents", substr(5) keeps "/Documents", appended to HomeDir().
    if (value.rfind("$HOME", 0) == 0) return HomeDir() + value.substr(5);
    // Values that are neither $HOME-based nor absolute are skipped and later lines are tried.
    if (!value.empty() && value[0] == '/') return value;
  }
  return {};
}

std::string UserDir(const char* key, const char* fallback_name) {
  // An absolute variable in the environment wins over the config file; failing both, the folder is
  // named under HOME.
  if (const char* value = std::getenv(key); value != nullptr && value[0] == '/') return value;
  std::string configured = UserDirFromConfig(key);
  return configured.empty() ? HomeDir() + "/" + fallback_name : configured;
}

}  // namespace

const std::string& ResourcesDir() {
  std::lock_guard lock(g_resources_mutex);
  if (g_resources_dir.empty()) g_resources_dir = DiscoverResourcesDir();
  return g_resources_dir;
}

void SetResourcesDir(std::string dir) {
  // A relative folder (--resources res) is taken from the current folder: the page is loaded by
  // a file URI, which must be absolute.
  if (!dir.empty() && dir.front() != '/') {
    const GCharPtr absolute(g_canonicalize_filename(dir.c_str(), nullptr));
    dir = absolute.get();
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::lock_guard lock(g_resources_mutex);
  g_resources_dir = std::move(dir);
}

std::string DiscoverResourcesDir() {
  const std::string exe_dir = ExecutableDir();
  // The last two are for the install helper, one folder further down (libexec/tarnivel/).
  for (const std::string& candidate :
       {exe_dir + "/../resources", exe_dir + "/../share/tarnivel",
        exe_dir + "/../../share/tarnivel", exe_dir + "/../../resources"}) {
    // The first candidate that holds a "resource" folder wins, in the order listed.
    if (IsDir(candidate + "/resource")) return candidate;
  }
  // Falls back to the installed layout even when that folder is missing.
  return exe_dir + "/../share/tarnivel";
}

std::string ApplicationPath() {
  std::lock_guard lock(g_resources_mutex);
  return g_application_path.empty() ? RunningExecutablePath() : g_application_path;
}

void SetApplicationPath(std::string path) {
  std::lock_guard lock(g_resources_mutex);
  g_application_path = std::move(path);
}

std::string WindowExecutableBeside() {
  const std::string running = RunningExecutablePath();
  // With no slash in the running path, npos + 1 wraps to 0, leaving the bare name "tarnivel".
  const std::string window = running.substr(0, running.rfind('/') + 1) + "tarnivel";
  // /usr/bin/tarnivel is a link to where the package puts the window; the window itself knows
  // its path from /proc/self/exe, which names the link's target.
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(window, error);
  // When resolution fails, for example because no such file exists, the unresolved path is
  // returned.
  return error ? window : resolved.string();
}

std::string RunningExecutablePath() {
  char buffer[4096];
  // readlink writes no terminating zero, so the string is built from the returned length; a
  // failure or an empty result gives an empty string.
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string HomeDir() {
  // An empty HOME is treated as unset; then the password database is tried, and "/" is the last
  // resort.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/";
}

std::string DataHome() {
  return EnvOr("XDG_DATA_HOME", HomeDir() + "/.local/share");
}
std::string ConfigHome() {
  return EnvOr("XDG_CONFIG_HOME", HomeDir() + "/.config");
}
std::string CacheHome() {
  return EnvOr("XDG_CACHE_HOME", HomeDir() + "/.cache");
}

std::string DataDir() {
  std::string dir = DataHome() + "/Tarnivel";
  // The path is returned even when the folder could not be created.
  EnsureDir(dir);
  return dir;
}

std::string DocumentsDir() {
  return UserDir("XDG_DOCUMENTS_DIR", "Documents");
}
std::string DownloadDir() {
  return UserDir("XDG_DOWNLOAD_DIR", "Downloads");
}

bool EnsureDir(const std::string& dir) {
  if (dir.empty()) return false;
  // The result of the creation is not checked; whether a folder exists afterwards decides, so an
  // existing folder counts as success, and its mode is left as it is.
  g_mkdir_with_parents(dir.c_str(), 0700);
  return IsDir(dir);
}

}  // namespace tarnivel::paths
