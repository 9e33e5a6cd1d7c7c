#include "catalogue/catalogue_load.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_document.h"
#include "catalogue/lib_encrypt.h"
#include "local/settings_store.h"
#include "local/system_probes.h"
#include "local/url_loader.h"
#include "platform/glib_handles.h"
#include "shell/bridge_handlers.h"
#include "shell/view_controller.h"
#include "tarnivel/deployment.h"

namespace tarnivel {

CXMLinfo g_XMLinfo;
std::optional<std::string> g_sItemStr;

namespace {

struct FdCloser {
  void operator()(const int* fd) const { close(*fd); }
};

// A local file read directly, measured first so that an oversized one is never loaded: no value
// when it cannot be read or is larger than kMaxCatalogueBytes.
std::optional<CatalogueBody> ReadLocalFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<const int, FdCloser> closer(&fd);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      info.st_size > static_cast<off_t>(kMaxCatalogueBytes)) {
    return std::nullopt;
  }
  const auto size = static_cast<size_t>(info.st_size);
  auto bytes = std::make_unique_for_overwrite<char[]>(size);
  size_t filled = 0;
  while (filled < size) {
    const ssize_t n = read(fd, bytes.get() + filled, size - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // the file shrank meanwhile
    filled += static_cast<size_t>(n);
  }
  return CatalogueBody(std::move(bytes), filled);
}

// The local path of a file URL; empty for other URLs (and for file URLs naming another host).
std::string LocalPathOf(const std::string& url) {
  platform::GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme || g_ascii_strcasecmp(scheme.get(), "file") != 0) return {};
  platform::GCharPtr path(g_filename_from_uri(url.c_str(), nullptr, nullptr));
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

std::optional<CatalogueBody> FetchCatalogueBody(const std::string& url) {
  const std::string local_path = LocalPathOf(url);
  std::optional<CatalogueBody> body;
  if (!local_path.empty()) {
    body = ReadLocalFile(local_path);
  } else if (std::optional<std::string> text = LoadUrlSynchronously(url, kMaxCatalogueBytes)) {
    body.emplace(std::move(*text));
  }
  if (!body || body->view().empty()) return std::nullopt;
  return body;
}

void ViewController::GetXml() {
  const std::optional<CatalogueBody> body = FetchCatalogueBody(CatalogueUrl());
  if (!body) return;
  // The plain text goes straight from the decryptor into the parser, never whole in memory. An
  // envelope that turns out damaged part-way counts as no document at all.
  CatalogueDocumentReader reader;
  const bool opened = LibEncrypt::Deployed()->Open(
      body->view(), [&reader](std::string_view piece) { return reader.Feed(piece); });
  g_sItemStr = opened ? reader.Finish(g_XMLinfo) : LoadCatalogueDocument("", g_XMLinfo);
}

namespace script_methods {

void open_url(const std::string& params) {
  const auto found = g_XMLinfo.m_data.find(params);
  const std::string url = found != g_XMLinfo.m_data.end() ? found->second : std::string();
  g_message("%s", url.c_str());
  MyOpenUrl(url);
}

}  // namespace script_methods

}  // namespace tarnivel
