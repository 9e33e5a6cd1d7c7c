// Where the catalogue comes from and how its body is fetched.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tarnivel {

// The largest catalogue body accepted. A real catalogue is a few hundred kilobytes; ten thousand
// items stay far below this, while a hostile or broken server cannot make us hold more.
inline constexpr size_t kMaxCatalogueBytes = 32u << 20;

// The settings row "configurl" when it is not empty (announced on standard output), else the
// built-in URL.
std::string CatalogueUrl();

// The body of the catalogue at `url` (http, https or file), exactly as served. No value when the
// request fails, the body is empty, or it is larger than kMaxCatalogueBytes.
std::optional<std::string> FetchCatalogue(const std::string& url);

}  // namespace tarnivel
