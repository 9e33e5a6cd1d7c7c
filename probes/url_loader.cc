#include "probes/url_loader.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <sys/stat.h>

#include "base/glib_handles.h"

namespace tarnivel {
namespace {

// The time a plain request may take before it fails, as the desktop's URL loaders allow.
constexpr guint kDefaultTimeoutSeconds = 60;

std::optional<std::string> LoadFileUri(const std::string& url, size_t max_bytes) {
  // Only a regular file of bounded size counts: a device or a folder is no resource.
  GCharPtr path(g_filename_from_uri(url.c_str(), nullptr, nullptr));
  struct stat info {};
  if (!path || stat(path.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<size_t>(info.st_size) > max_bytes) {
    return std::nullopt;
  }
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.get(), &contents, &length, nullptr)) return std::nullopt;
  const GCharPtr owned(contents);
  if (length > max_bytes) return std::nullopt;
  return std::string(contents, length);
}

std::optional<std::string> LoadHttpUrl(const std::string& url, size_t max_bytes) {
  GObjectPtr<SoupSession> session(soup_session_new_with_options(
      "timeout", kDefaultTimeoutSeconds, "idle-timeout", kDefaultTimeoutSeconds, nullptr));
  GObjectPtr<SoupMessage> message(soup_message_new("GET", url.c_str()));
  if (!message) return std::nullopt;
  GErrorPtr error;
  GObjectPtr<GInputStream> stream(
      soup_session_send(session.get(), message.get(), nullptr, error.out()));
  if (!stream) return std::nullopt;

  std::string body;
  char buffer[64 * 1024];
  for (;;) {
    gssize n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, error.out());
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (body.size() + static_cast<size_t>(n) > max_bytes) return std::nullopt;
    body.append(buffer, static_cast<size_t>(n));
  }
  return body;
}

}  // namespace

std::optional<std::string> LoadUrlSynchronously(const std::string& url, size_t max_bytes) {
  GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme) return std::nullopt;
  if (g_ascii_strcasecmp(scheme.get(), "http") == 0 ||
      g_ascii_strcasecmp(scheme.get(), "https") == 0) {
    return LoadHttpUrl(url, max_bytes);
  }
  if (g_ascii_strcasecmp(scheme.get(), "file") == 0) return LoadFileUri(url, max_bytes);
  return std::nullopt;
}

}  // namespace tarnivel
