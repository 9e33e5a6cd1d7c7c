// The catalogue as the bank served it: the envelope's bytes and the signature text beside them,
// kept together so that whoever installs can check the bank's word for itself.
#pragma once

#include <cstddef>
#include <string>

namespace tarnivel {

// The largest catalogue body accepted. A real catalogue is a few hundred kilobytes; ten thousand
// items stay far below this, while a hostile or broken server cannot make us hold more.
inline constexpr size_t kMaxCatalogueBytes = 32u << 20;
// The largest signature file accepted: 88 characters of Base64 and some white space.
inline constexpr size_t kMaxSignatureBytes = 1024;

struct SignedCatalogue {
  std::string envelope;   // exactly as served
  std::string signature;  // the text served at the catalogue's URL with ".sig" appended
};

}  // namespace tarnivel
