// Where the catalogue comes from and how its body is fetched.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "catalogue/lib_encrypt.h"

namespace tarnivel {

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

}  // namespace tarnivel
