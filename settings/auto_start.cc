/*
 * Manages XDG autostart entries that start the assistant's executable at login. AutoStart builds
 * the entry text with a key file, with Exec quoted by DesktopExecFor, and writes it under the
 * first free name "tarnivel.desktop", "tarnivel-1.desktop" and so on, never overwriting an
 * existing file. deleteAutoStart reads each .desktop file in the folder, turns its Exec back into
 * a program path with ProgramOfDesktopExec, and removes the entries whose path equals the
 * executable. The two Exec helpers undo each other.
 */
#include "settings/auto_start.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "base/glib_handles.h"
#include "base/paths.h"
#include "base/unique_fd.h"

namespace tarnivel {
namespace {

using KeyFile = GKeyFilePtr;

constexpr char kDesktopGroup[] = "Desktop Entry";
constexpr char kEntryBaseName[] = "tarnivel";

// Characters that make an argument need double quotes in an Exec value.
bool IsReservedInExec(char c) {
  // If any of these appears anywhere in the path, the whole path is wrapped in double quotes.
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#`()";
  return kReserved.find(c) != std::string_view::npos;
}

std::string EntryText(const std::string& program) {
  KeyFile entry(g_key_file_new());
  g_key_file_set_string(entry.get(), kDesktopGroup, "Type", "Application");
  g_key_file_set_string(entry.get(), kDesktopGroup, "Name", "Tarnivel");
  // g_key_file_set_string adds the general string escaping (\\, \n, \s, ...).
  g_key_file_set_string(entry.get(), kDesktopGroup, "Exec", DesktopExecFor(program).c_str());
  g_key_file_set_boolean(entry.get(), kDesktopGroup, "X-GNOME-Autostart-enabled", TRUE);
  gsize length = 0;
  const GCharPtr data(g_key_file_to_data(entry.get(), &length, nullptr));
  return std::string(data.get(), length);
}

// Creates `path` only if no file of that name exists yet, and writes `text` into it.
bool CreateNewFile(const std::string& path, const std::string& text) {
  // Because of O_EXCL, an existing name fails with EEXIST rather than being overwritten; AutoStart
  // relies on that to try the next name.
  UniqueFd file(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!file) return false;
  const bool written =
      write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // A short write or a failed close removes the file, so no partial entry is left behind.
  if (close(file.release()) != 0 || !written) {
    unlink(path.c_str());
    return false;
  }
  return true;
}

std::vector<std::string> DesktopEntries(const std::string& dir) {
  std::vector<std::string> entries;
  const GDirPtr listing(g_dir_open(dir.c_str(), 0, nullptr));
  if (!listing) return entries;
  while (const gchar* name = g_dir_read_name(listing.get())) {
    if (g_str_has_suffix(name, ".desktop")) entries.push_back(dir + "/" + name);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::optional<std::string> ProgramOfEntry(const std::string& path) {
  KeyFile entry(g_key_file_new());
  if (!g_key_file_load_from_file(entry.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) {
    return std::nullopt;
  }
  const GCharPtr exec(g_key_file_get_string(entry.get(), kDesktopGroup, "Exec", nullptr));
  if (!exec) return std::nullopt;
  return ProgramOfDesktopExec(exec.get());
}

}  // namespace

std::string AutoStartDir() {
  return paths::ConfigHome() + "/autostart";
}

std::string DesktopExecFor(const std::string& program) {
  // For example, "/opt/my app/t" becomes "\"/opt/my app/t\"", "/x/$y" becomes "\"/x/\\$y\"", and
  // "/a/50%" stays unquoted as "/a/50%%".
  const bool quote = std::any_of(program.begin(), program.end(), IsReservedInExec);
  std::string exec;
  if (quote) exec += '"';
  for (char c : program) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) exec += '\\';
    if (c == '%') exec += '%';  // a literal percent sign, not a field code
    exec += c;
  }
  if (quote) exec += '"';
  return exec;
}

std::optional<std::string> ProgramOfDesktopExec(const std::string& exec) {
  gint argc = 0;
  gchar** parsed = nullptr;
  // Shell parsing removes the quotes and backslashes that DesktopExecFor added and fails on an
  // empty value, so argv[0] exists. Only the first argument is kept.
  if (!g_shell_parse_argv(exec.c_str(), &argc, &parsed, nullptr)) return std::nullopt;
  const GStrvPtr argv(parsed);
  const std::string program = argv.get()[0];
  std::string unescaped;
  for (size_t i = 0; i < program.size(); ++i) {
    // "%%" goes back to "%", so "/a/50%%" yields "/a/50%".
    if (program[i] == '%' && i + 1 < program.size() && program[i + 1] == '%') ++i;
    unescaped += program[i];
  }
  return unescaped;
}

void AutoStart() {
  const std::string dir = AutoStartDir();
  if (!paths::EnsureDir(dir)) return;
  const std::string text = EntryText(paths::ApplicationPath());
  // The loop stops at the first entry created or at any error other than EEXIST; after 1000 taken
  // names it gives up and writes nothing.
  for (int n = 0; n < 1000; ++n) {
    std::string name = std::string(kEntryBaseName) + (n == 0 ? "" : "-" + std::to_string(n));
    if (CreateNewFile(dir + "/" + name + ".desktop", text)) return;
    if (errno != EEXIST) return;
  }
}

void deleteAutoStart() {
  const std::string program = paths::ApplicationPath();
  for (const std::string& entry : DesktopEntries(AutoStartDir())) {
    // An unreadable entry gives nullopt, which never equals the path, so it is left in place.
    if (ProgramOfEntry(entry) == program) unlink(entry.c_str());
  }
}

namespace script_methods {

void setautostart(const std::string& params) {
  if (params == "1") {
    AutoStart();
  } else {
    deleteAutoStart();
  }
}

}  // namespace script_methods

}  // namespace tarnivel
