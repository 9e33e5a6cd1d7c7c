// Where the catalogue comes from and how its body is fetched.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnivel {

// The largest catalogue body accepted. A real catalogue is a few hundred kilobytes; ten thousand
// items stay far below this, while a hostile or broken server cannot make us hold more.
inline constexpr size_t kMaxCatalogueBytes = 32u << 20;

// The settings row "configurl" when it is not empty (announced on standard output), else the
// built-in URL.
std::string CatalogueUrl();

// A fetched catalogue body. Local files are read into a buffer that is not cleared first: the
// catalogue is several megabytes and every byte is overwritten by the read.
class CatalogueBody {
 public:
  explicit CatalogueBody(std::string text) : text_(std::move(text)) {}
  CatalogueBody(std::unique_ptr<char[]> bytes, size_t size)
      : bytes_(std::move(bytes)), size_(size) {}
  std::string_view view() const {
    return bytes_ ? std::string_view(bytes_.get(), size_) : std::string_view(text_);
  }

 private:
  std::string text_;
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
};

// The body at `url` (http, https or file); no value when the request fails, the body is empty or
// it is larger than kMaxCatalogueBytes.
std::optional<CatalogueBody> FetchCatalogueBody(const std::string& url);

}  // namespace tarnivel
