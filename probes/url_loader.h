// Synchronous fetch of a whole resource, for the catalogue and the reachability probe.
#pragma once

#include <optional>
#include <string>

namespace tarnivel {

// The body of `url` (http, https or file), fetched on the calling thread with the default
// request settings (redirects followed). No value when the request fails; the HTTP status is not
// examined. Bodies beyond `max_bytes` count as a failed request.
std::optional<std::string> LoadUrlSynchronously(const std::string& url,
                                                size_t max_bytes = 256u << 20);

// What an HTTP server said about the version of a resource it sent (ETag, Last-Modified).
struct HttpValidators {
  std::string etag;
  std::string last_modified;

  bool empty() const { return etag.empty() && last_modified.empty(); }
};

struct HttpBody {
  enum class Outcome { kFailed, kBody, kNotModified };
  Outcome outcome = Outcome::kFailed;
  std::string body;           // kBody only
  HttpValidators validators;  // the response's, with kBody
};

// An http or https `url` fetched as LoadUrlSynchronously does, asking with `known` validators
// when there are any: a server that still has that version answers kNotModified without a body.
HttpBody LoadHttpUrlConditionally(const std::string& url, const HttpValidators& known,
                                  size_t max_bytes);

}  // namespace tarnivel
