/*
 * Fetches a whole resource on the calling thread: http and https through a libsoup session made
 * for each request, file URIs by reading a regular file. The conditional path sends the caller's
 * validators as If-None-Match and If-Modified-Since, and returns the response's own validators
 * with a fresh body for the next round. In every path, a body over the byte limit is a failure.
 */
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
  // Owns the buffer from g_file_get_contents, so it is freed on both returns below.
  const GCharPtr owned(contents);
  // Checked again after reading, because the file may have grown since stat and the limit applies
  // to the bytes actually read.
  if (length > max_bytes) return std::nullopt;
  return std::string(contents, length);
}

std::string ResponseHeader(SoupMessage* message, const char* name) {
  const char* value =
      soup_message_headers_get_one(soup_message_get_response_headers(message), name);
  // A missing header yields an empty string, which HttpValidators::empty treats as no validator.
  return value != nullptr ? value : std::string();
}

// GET `url`, presenting `known` when it holds a validator. The HTTP status is not examined
// beyond 304, which only a request with a validator gets.
HttpBody LoadHttpUrl(const std::string& url, const HttpValidators& known, size_t max_bytes) {
  GObjectPtr<SoupSession> session(soup_session_new_with_options(
      "timeout", kDefaultTimeoutSeconds, "idle-timeout", kDefaultTimeoutSeconds, nullptr));
  GObjectPtr<SoupMessage> message(soup_message_new("GET", url.c_str()));
  // No message (an unparsable URL) leaves the default HttpBody, whose outcome is kFailed.
  if (!message) return {};
  SoupMessageHeaders* request = soup_message_get_request_headers(message.get());
  if (!known.etag.empty())
    soup_message_headers_replace(request, "If-None-Match", known.etag.c_str());
  if (!known.last_modified.empty()) {
    soup_message_headers_replace(request, "If-Modified-Since", known.last_modified.c_str());
  }
  GErrorPtr error;
  GObjectPtr<GInputStream> stream(
      soup_session_send(session.get(), message.get(), nullptr, error.out()));
  if (!stream) return {};
  if (!known.empty() && soup_message_get_status(message.get()) == SOUP_STATUS_NOT_MODIFIED) {
    return {.outcome = HttpBody::Outcome::kNotModified};
  }

  HttpBody fresh{.outcome = HttpBody::Outcome::kBody};
  char buffer[64 * 1024];
  for (;;) {
    gssize n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, error.out());
    // A read error discards whatever was received.
    if (n < 0) return {};
    if (n == 0) break;
    // Checked before appending, so the body never passes the limit: with max_bytes 100, 90 bytes
    // held and a read of 20, 110 > 100 fails.
    if (fresh.body.size() + static_cast<size_t>(n) > max_bytes) return {};
    fresh.body.append(buffer, static_cast<size_t>(n));
  }
  fresh.validators = {ResponseHeader(message.get(), "ETag"),
                      ResponseHeader(message.get(), "Last-Modified")};
  return fresh;
}

bool IsHttpUrl(const std::string& url) {
  GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  return scheme && (g_ascii_strcasecmp(scheme.get(), "http") == 0 ||
                    g_ascii_strcasecmp(scheme.get(), "https") == 0);
}

}  // namespace

std::optional<std::string> LoadUrlSynchronously(const std::string& url, size_t max_bytes) {
  if (IsHttpUrl(url)) {
    HttpBody loaded = LoadHttpUrl(url, {}, max_bytes);
    // No validators were sent, so kBody is the only outcome that carries a body here.
    if (loaded.outcome != HttpBody::Outcome::kBody) return std::nullopt;
    return std::move(loaded.body);
  }
  GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  // Any other scheme, or a URL without one, gives no value.
  if (scheme && g_ascii_strcasecmp(scheme.get(), "file") == 0) return LoadFileUri(url, max_bytes);
  return std::nullopt;
}

HttpBody LoadHttpUrlConditionally(const std::string& url, const HttpValidators& known,
                                  size_t max_bytes) {
  if (!IsHttpUrl(url)) return {};
  return LoadHttpUrl(url, known, max_bytes);
}

}  // namespace tarnivel
