// The bank's component catalogue as it is held in memory, filled by GetXml.
#pragma once

#include <optional>
#include <string>

#include "trust/catalogue_records.h"

namespace tarnivel {

// The catalogue of this run (main thread only).
extern CXMLinfo g_XMLinfo;
// The page's list of catalogue items (JSON); absent until a load has built it.
extern std::optional<std::string> g_sItemStr;

// Whether the catalogue held now was verified against the bank's signing key. Main thread.
bool CatalogueSignatureVerified();

}  // namespace tarnivel
