// Where Tarnivel's files live. Every folder is derived from HOME and the XDG variables at the
// moment of the call, so that tests and the demo can point them at folders of their own.
#pragma once

#include <string>

namespace tarnivel::paths {

// The read-only resources folder of the installation: the page ("resource/index.html"),
// "App.ico", the key-type probe libraries, the catalogue private key and the catalogue signing
// public key.
const std::string& ResourcesDir();
void SetResourcesDir(std::string dir);
// The resources folder found from the executable's own location: "<exe dir>/../resources" in
// the build tree, "<exe dir>/../share/tarnivel" once installed (one folder further up for the
// install helper in libexec/tarnivel/). Nothing in the environment changes it.
std::string DiscoverResourcesDir();

// The assistant's executable: the running one, unless a companion program (the headless driver)
// names the window's executable beside it.
std::string ApplicationPath();
void SetApplicationPath(std::string path);
// The running executable, symbolic links resolved.
std::string RunningExecutablePath();
// The assistant's window executable beside the running program (a companion such as the
// headless driver), symbolic links resolved as they are for the running window itself.
std::string WindowExecutableBeside();

std::string HomeDir();
std::string DataHome();    // $XDG_DATA_HOME, else ~/.local/share
std::string ConfigHome();  // $XDG_CONFIG_HOME, else ~/.config
std::string CacheHome();   // $XDG_CACHE_HOME, else ~/.cache

// Tarnivel's writable per-user folder ($XDG_DATA_HOME/Tarnivel), created when missing.
std::string DataDir();
// XDG user folders (user-dirs.dirs, else ~/Documents and ~/Downloads).
std::string DocumentsDir();
std::string DownloadDir();

// Creates `dir` and its parents with mode 0700 where missing; true when it exists afterwards.
bool EnsureDir(const std::string& dir);

}  // namespace tarnivel::paths
