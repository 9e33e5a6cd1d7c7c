// Where the catalogue comes from and how its body is fetched.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tarnivel {

namespace platform {
class Desktop;
}

// The largest catalogue body accepted. A real catalogue is a few hundred kilobytes; ten thousand
// items stay far below this, while a hostile or broken server cannot make us hold more.
inline constexpr size_t kMaxCatalogueBytes = 32u << 20;

// The settings row "configurl" when it is not empty (announced on standard output), else the
// built-in URL.
std::string CatalogueUrl();

// The body of the catalogue at `url` (http, https or file), exactly as served. No value when the
// request fails, the body is empty, or it is larger than kMaxCatalogueBytes.
std::optional<std::string> FetchCatalogue(const std::string& url);

// Loads the catalogue into g_XMLinfo and rebuilds g_sItemStr; callers learn the outcome from
// g_XMLinfo.m_items afterwards (empty: no catalogue). Main thread.
void GetXml();

namespace script_methods {
// Opens the catalogue's data entry named `params` (a URL) with the desktop's default handler.
void open_url(platform::Desktop& desktop, const std::string& params);
}  // namespace script_methods

}  // namespace tarnivel
