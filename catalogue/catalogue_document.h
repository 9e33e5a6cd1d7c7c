// Reading a plain catalogue document into the model.
#pragma once

#include <string>
#include <string_view>

#include "catalogue/catalogue.h"

namespace tarnivel {

// Adds what `document` holds to `info` (a load never removes anything) and returns the page's
// list of its items as compact JSON, "null" when no item qualifies or the text is not XML.
// Nothing reaches the model unless the whole document is well-formed.
std::string LoadCatalogueDocument(std::string_view document, CXMLinfo& info);

}  // namespace tarnivel
