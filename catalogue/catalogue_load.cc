#include "catalogue/catalogue_load.h"

#include <glib.h>

#include <cstdio>
#include <optional>

#include "base/glib_handles.h"
#include "base/regular_file.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_cache.h"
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

bool CatalogueSignatureVerified() { return false; }

namespace {

// A local catalogue file, whole. Only a regular file of 1 byte to the cap is read: a device or a
// pipe named in "configurl" could otherwise be read for ever, or keep the load waiting. A file
// that shrinks while it is read gives an empty body, which opens to nothing.
std::optional<std::string> ReadLocalCatalogue(const std::string& path) {
  std::string body;
  const FileRead read = ReadRegularFile(path, kMaxCatalogueBytes, body);
  if (read == FileRead::kNotRead) return std::nullopt;
  if (read == FileRead::kCutShort) body.clear();
  return body;
}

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

std::optional<std::string> FetchCatalogue(const std::string& url) {
  const std::string local_path = LocalPathOf(url);
  if (!local_path.empty()) return ReadLocalCatalogue(local_path);
  // A server that still has the copy kept from the last start sends headers only.
  std::optional<std::string> body = FetchKeepingCopy(url, kMaxCatalogueBytes);
  if (!body || body->empty()) return std::nullopt;
  return body;
}

void GetXml() {
  std::optional<std::string> body = FetchCatalogue(CatalogueUrl());
  if (!body) return;
  // An envelope that does not open gives empty text, which counts as no document at all.
  const std::string document = LibEncrypt::Deployed()->DecryptConfig(*body);
  // The envelope is done with: freed before the parse, which builds the model beside the
  // document.
  body.reset();
  g_sItemStr = LoadCatalogueDocument(document, g_XMLinfo);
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
