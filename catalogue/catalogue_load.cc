#include "catalogue/catalogue_load.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/glib_handles.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_document.h"
#include "catalogue/lib_encrypt.h"
#include "platform/desktop.h"
#include "probes/system_probes.h"
#include "probes/url_loader.h"
#include "settings/settings_store.h"
#include "tarnivel/deployment.h"

namespace tarnivel {

CXMLinfo g_XMLinfo;
std::optional<std::string> g_sItemStr;

namespace {

// A local catalogue file, read piece by piece as the decryptor asks for it. Only regular files
// qualify: a device or a pipe named in "configurl" could otherwise be read for ever.
class LocalCatalogueFile final : public EnvelopeText {
 public:
  static std::unique_ptr<LocalCatalogueFile> Open(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto file = std::make_unique<LocalCatalogueFile>(fd);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        info.st_size > static_cast<off_t>(kMaxCatalogueBytes)) {
      return nullptr;
    }
    file->size_ = static_cast<size_t>(info.st_size);
    return file;
  }
  // Takes over `fd`.
  explicit LocalCatalogueFile(int fd) : fd_(fd) {}
  ~LocalCatalogueFile() override { close(fd_); }
  LocalCatalogueFile(const LocalCatalogueFile&) = delete;
  LocalCatalogueFile& operator=(const LocalCatalogueFile&) = delete;

  size_t size() const override { return size_; }

  // A file that shrinks meanwhile gives no piece.
  std::optional<std::string_view> Piece(size_t offset, size_t length,
                                        std::string& scratch) const override {
    scratch.resize(length);
    size_t filled = 0;
    while (filled < length) {
      const ssize_t n =
          pread(fd_, scratch.data() + filled, length - filled, static_cast<off_t>(offset + filled));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      filled += static_cast<size_t>(n);
    }
    return std::string_view(scratch);
  }

 private:
  int fd_;
  size_t size_ = 0;
};

// A catalogue fetched whole from a server.
class FetchedCatalogueBody final : public EnvelopeText {
 public:
  explicit FetchedCatalogueBody(std::string body) : body_(std::move(body)) {}
  size_t size() const override { return body_.size(); }
  std::optional<std::string_view> Piece(size_t offset, size_t length, std::string&) const override {
    return std::string_view(body_).substr(offset, length);
  }

 private:
  std::string body_;
};

// The local path of a file URL; empty for other URLs (and for file URLs naming another host).
std::string LocalPathOf(const std::string& url) {
  GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme || g_ascii_strcasecmp(scheme.get(), "file") != 0) return {};
  GCharPtr path(g_filename_from_uri(url.c_str(), nullptr, nullptr));
  return path ? std::string(path.get()) : std::string();
}

}  // namespace

std::string CatalogueUrl() {
  std::string url;
  GetSetting("configurl", url);
  if (url.empty()) return deployment::kCatalogueUrl;
  std::printf("********Local url:%s*****\r\n", url.c_str());
  std::fflush(stdout);
  return url;
}

std::unique_ptr<EnvelopeText> FetchCatalogue(const std::string& url) {
  const std::string local_path = LocalPathOf(url);
  if (!local_path.empty()) return LocalCatalogueFile::Open(local_path);
  std::optional<std::string> body = LoadUrlSynchronously(url, kMaxCatalogueBytes);
  if (!body || body->empty()) return nullptr;
  return std::make_unique<FetchedCatalogueBody>(std::move(*body));
}

void GetXml() {
  const std::unique_ptr<EnvelopeText> body = FetchCatalogue(CatalogueUrl());
  if (!body) return;
  // The plain text goes straight from the decryptor into the parser, never whole in memory. An
  // envelope that turns out damaged part-way counts as no document at all.
  CatalogueDocumentReader reader;
  const bool opened = LibEncrypt::Deployed()->Open(
      *body, [&reader](std::string_view piece) { return reader.Feed(piece); });
  g_sItemStr = opened ? reader.Finish(g_XMLinfo) : LoadCatalogueDocument("", g_XMLinfo);
}

namespace script_methods {

void open_url(platform::Desktop& desktop, const std::string& params) {
  const auto found = g_XMLinfo.m_data.find(params);
  const std::string url = found != g_XMLinfo.m_data.end() ? found->second : std::string();
  g_message("%s", url.c_str());
  MyOpenUrl(desktop, url);
}

}  // namespace script_methods

}  // namespace tarnivel
