// Reading a plain catalogue document into the model.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "trust/catalogue_records.h"

namespace tarnivel {

// Adds what `document` holds to `info` (a load never removes anything) and returns the page's
// list of its items as compact JSON, "null" when no item qualifies or the text is not XML.
// Nothing reaches the model unless the whole document is well-formed.
std::string LoadCatalogueDocument(std::string_view document, CXMLinfo& info);
// The same, with no value (and nothing added) when the document is not well-formed.
std::optional<std::string> ReadCatalogueDocument(std::string_view document, CXMLinfo& info);

}  // namespace tarnivel
