// Where the catalogue comes from and how its body is fetched.
#pragma once

#include <optional>
#include <string>

#include "trust/signed_catalogue.h"

namespace tarnivel {

namespace platform {
class Desktop;
}

// The settings row "configurl" when it is not empty (announced on standard output), else the
// built-in URL.
std::string CatalogueUrl();

// The body of the catalogue at `url` (http, https or file), exactly as served. No value when the
// request fails, the body is empty, or it is larger than kMaxCatalogueBytes.
std::optional<std::string> FetchCatalogue(const std::string& url);
// The signature text of the catalogue at `url`, served at `url` with ".sig" appended and fetched
// by the same rules; no value when it is missing, empty or larger than kMaxSignatureBytes.
std::optional<std::string> FetchCatalogueSignature(const std::string& url);

// Loads the catalogue into g_XMLinfo and rebuilds g_sItemStr; callers learn the outcome from
// g_XMLinfo.m_items afterwards (empty: no catalogue). Where a signing key is deployed, a
// catalogue whose signature is missing or wrong counts as an envelope that does not open, and
// the envelope and signature of one that passes stay with it (g_XMLinfo.m_signed). Main thread.
void GetXml();

namespace script_methods {
// Opens the catalogue's data entry named `params` (a URL) with the desktop's default handler.
void open_url(platform::Desktop& desktop, const std::string& params);
}  // namespace script_methods

}  // namespace tarnivel
