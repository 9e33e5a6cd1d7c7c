// Where the catalogue comes from and how its body is fetched.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "catalogue/lib_encrypt.h"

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

// Fetches the catalogue at `url` (http, https or file). A local file is only opened, to be read
// piece by piece while it is decrypted; anything else is fetched whole. Null when the request
// fails, the body is empty, or it is larger than kMaxCatalogueBytes.
std::unique_ptr<EnvelopeText> FetchCatalogue(const std::string& url);

// Loads the catalogue into g_XMLinfo and rebuilds g_sItemStr; callers learn the outcome from
// g_XMLinfo.m_items afterwards (empty: no catalogue). Main thread.
void GetXml();

namespace script_methods {
// Opens the catalogue's data entry named `params` (a URL) with the desktop's default handler.
void open_url(platform::Desktop& desktop, const std::string& params);
}  // namespace script_methods

}  // namespace tarnivel
