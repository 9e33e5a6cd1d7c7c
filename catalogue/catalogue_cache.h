// The last catalogue an HTTP server sent, kept in the per-user cache folder with the server's
// validators (ETag, Last-Modified), so that the next start asks only whether it changed. A kept
// copy stands in for a body only when the server answers 304 Not Modified: it is never used when
// the server cannot be reached, and it goes through the same checks as a fresh body.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tarnivel {

// The folder of kept catalogues: $XDG_CACHE_HOME/Tarnivel/catalogue.
std::string CatalogueCacheDir();

// The body at the http or https `url`, asked for with the kept copy's validators when there is
// one for this URL. A fresh body that comes with a validator is kept (replacing the last one); a
// fresh body without one forgets the kept copy. No value when the request fails, the body is
// larger than `max_bytes`, or a 304 finds no kept copy.
std::optional<std::string> FetchKeepingCopy(const std::string& url, size_t max_bytes);

}  // namespace tarnivel
