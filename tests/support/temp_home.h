// Points HOME and the XDG variables at a fresh temporary folder for one test, and puts them back
// afterwards. No test reads or writes the real home.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace tarnivel::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& root() const { return root_; }
  std::string home() const { return root_ + "/home"; }
  std::string data_dir() const;  // $XDG_DATA_HOME/Tarnivel

  // Sets an environment variable for the rest of this test.
  void SetEnv(const std::string& name, const std::optional<std::string>& value);

 private:
  std::string root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Creates a temporary folder that is removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Small file helpers for fixtures.
void WriteFile(const std::string& path, const std::string& contents);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void RemoveTree(const std::string& path);

}  // namespace tarnivel::testing
