/*
 * Gives each test a throwaway folder. TempHome makes one under the system temporary directory and
 * points HOME and the XDG data, config and cache variables into it; its destructor restores every
 * variable it changed and then deletes the folder. TempDir only makes and deletes a folder. The
 * file helpers write, read, test and remove paths beneath such folders.
 */
#include "tests/support/temp_home.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/glib_handles.h"

namespace tarnivel::testing {
namespace {

// g_dir_make_tmp replaces the XXXXXX of the pattern with a unique suffix; on failure this throws
// rather than returning an empty path.
std::string MakeTempDir(const char* pattern) {
  const GCharPtr dir(g_dir_make_tmp(pattern, nullptr));
  if (dir == nullptr) throw std::runtime_error("cannot create a temporary folder");
  return std::string(dir.get());
}

}  // namespace

TempHome::TempHome() : root_(MakeTempDir("tarnivel-home-XXXXXX")) {
  std::filesystem::create_directories(home());
  SetEnv("HOME", home());
  SetEnv("XDG_DATA_HOME", root_ + "/data");
  SetEnv("XDG_CONFIG_HOME", root_ + "/config");
  SetEnv("XDG_CACHE_HOME", root_ + "/cache");
  SetEnv("XDG_DOCUMENTS_DIR", std::nullopt);
  SetEnv("XDG_DOWNLOAD_DIR", std::nullopt);
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  RemoveTree(root_);
}

std::string TempHome::data_dir() const { return root_ + "/data/Tarnivel"; }

void TempHome::SetEnv(const std::string& name, const std::optional<std::string>& value) {
  // Only the first call for a name saves the old value, so after several calls the destructor
  // still restores what was there before the test.
  if (!saved_.count(name)) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
  }
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

TempDir::TempDir() : path_(MakeTempDir("tarnivel-test-XXXXXX")) {}
TempDir::~TempDir() { RemoveTree(path_); }

void WriteFile(const std::string& path, const std::string& contents) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Checked after the write, so a failed open and a failed write both throw.
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  // A file that cannot be opened reads as empty.
  contents << file.rdbuf();
  return contents.str();
}

bool FileExists(const std::string& path) {
  std::error_code error;
  // symlink_status makes a dangling link count as existing, and an error counts as absent.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

void RemoveTree(const std::string& path) {
  std::error_code error;
  // Folders made read-only by a test are made writable again so that they can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // Each entry gets owner permissions before the iterator descends into it, so read-only folders
    // can be entered and emptied; an error ends the walk and is otherwise ignored.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
  }
  std::filesystem::remove_all(path, error);
}

}  // namespace tarnivel::testing
