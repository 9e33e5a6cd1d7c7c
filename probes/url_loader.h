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

}  // namespace tarnivel
