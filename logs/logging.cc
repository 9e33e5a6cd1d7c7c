#include "logs/logging.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "base/glib_handles.h"
#include "base/paths.h"
#include "base/script_string.h"
#include "base/unique_fd.h"
#include "platform/desktop.h"

namespace tarnivel {
namespace {

// One append of the whole entry, so that entries of concurrent writers never interleave.
int AppendToLog(const std::string& entry) {
  UniqueFd file(
      open(ApplicationLogPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!file) return 0;
  size_t written = 0;
  while (written < entry.size()) {
    ssize_t n = write(file.get(), entry.data() + written, entry.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  return close(file.release());
}

// The extension as the desktop's path rules read it: after the last dot of the last component,
// where a leading dot alone (".sh") starts a hidden name rather than an extension.
bool HasShellExtension(const std::string& name) {
  auto dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 &&
         name.compare(dot + 1, std::string::npos, "sh") == 0;
}

bool IsDirectoryNoFollow(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Relative paths of the "sh" entries under `root`, in a sorted depth-first walk.
void CollectScriptLogs(const std::string& root, const std::string& relative,
                       std::vector<std::string>& found) {
  std::vector<std::string> names;
  {
    const GDirPtr dir(g_dir_open((root + relative).c_str(), 0, nullptr));
    if (!dir) return;
    while (const gchar* name = g_dir_read_name(dir.get())) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string entry = relative + name;
    if (HasShellExtension(name)) found.push_back(entry);
    if (IsDirectoryNoFollow(root + entry)) CollectScriptLogs(root, entry + "/", found);
  }
}

// The file's whole text when it can be read as UTF-8.
std::optional<std::string> ReadUtf8File(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  GErrorPtr error;
  if (!g_file_get_contents(path.c_str(), &contents, &length, error.out())) {
    g_message("%s", error.message());
    return std::nullopt;
  }
  const GCharPtr owned(contents);
  std::string text(contents, length);
  if (!IsUtf8Text(text)) {
    g_message("%s is not UTF-8 text", path.c_str());
    return std::nullopt;
  }
  return text;
}

}  // namespace

std::string ApplicationLogPath() {
  return paths::DataDir() + "/log.txt";
}

void Log_Write(const std::string& entry) {
  AppendToLog(entry);
}

int Log_Write_SKF(const std::string& entry) {
  return AppendToLog(entry);
}

std::string& replace_all_distinct(std::string& text, const std::string& pattern,
                                  const std::string& replacement) {
  if (pattern.empty()) return text;
  for (size_t position = text.find(pattern); position != std::string::npos;
       position = text.find(pattern, position + replacement.size())) {
    text.replace(position, pattern.size(), replacement);
  }
  return text;
}

std::string PageLogPath() {
  return paths::DocumentsDir() + "/velmorantLog.txt";
}

std::string ScriptLogFolder() {
  return paths::CacheHome() + "/Velmorant/KAMBRE/";
}

namespace script_methods {

void log(platform::Desktop& desktop, const std::string& params) {
  if (params.empty()) return;
  paths::EnsureDir(paths::DocumentsDir());
  const std::string path = PageLogPath();
  // g_file_set_contents writes a temporary file and renames it over the target.
  if (g_file_set_contents(path.c_str(), params.data(), static_cast<gssize>(params.size()),
                          nullptr)) {
    g_message("写入成功");
    desktop.OpenInTextEditor(path);
  } else {
    g_message("写入失败");
  }
}

}  // namespace script_methods

namespace prompt_requests {

std::optional<std::string> getjslog() {
  const std::string folder = ScriptLogFolder();
  g_message("%s", folder.c_str());
  std::vector<std::string> collected;
  CollectScriptLogs(folder, "", collected);

  bool read_any = false;
  std::string joined;
  for (const std::string& relative : collected) {
    g_message("%s", relative.c_str());
    if (std::optional<std::string> text = ReadUtf8File(folder + relative)) {
      read_any = true;
      joined += *text;
    }
  }
  if (!read_any) return std::nullopt;
  if (joined.empty()) return std::string();
  const GCharPtr encoded(
      g_base64_encode(reinterpret_cast<const guchar*>(joined.data()), joined.size()));
  return std::string(encoded.get());
}

}  // namespace prompt_requests

}  // namespace tarnivel
