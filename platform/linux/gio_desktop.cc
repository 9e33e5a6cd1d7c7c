/*
 * Opens URIs, files and text files through GIO, logging launch failures as warnings rather than
 * reporting them to callers. A file becomes a file URI and takes the URI path. A text file goes to
 * the default text/plain application and falls back to the file path when none is registered.
 */
#include "platform/linux/gio_desktop.h"

#include <gio/gio.h>

#include "base/glib_handles.h"

namespace tarnivel::platform {
namespace {

void LogLaunchError(const char* what, const std::string& target, GError* error) {
  // A failure that comes without a GError is still logged, with "failed" as its reason.
  g_warning("%s %s: %s", what, target.c_str(), error != nullptr ? error->message : "failed");
}

}  // namespace

void GioDesktop::OpenUri(const std::string& uri) {
  GErrorPtr error;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out())) {
    LogLaunchError("cannot open", uri, error.get());
  }
}

void GioDesktop::OpenFile(const std::string& path) {
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  // The file URI lets GIO choose the default handler by the file's type.
  GCharPtr uri(g_file_get_uri(file.get()));
  OpenUri(uri.get());
}

void GioDesktop::OpenInTextEditor(const std::string& path) {
  // FALSE also accepts editors that take only local paths, not URIs.
  GObjectPtr<GAppInfo> editor(g_app_info_get_default_for_type("text/plain", FALSE));
  if (!editor) {
    OpenFile(path);
    return;
  }
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  // A one-element list on the stack; the GFile stays owned by file.
  GList files{file.get(), nullptr, nullptr};
  GErrorPtr error;
  if (!g_app_info_launch(editor.get(), &files, nullptr, error.out())) {
    LogLaunchError("cannot edit", path, error.get());
  }
}

}  // namespace tarnivel::platform
