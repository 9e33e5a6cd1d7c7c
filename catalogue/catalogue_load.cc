#include "catalogue/catalogue_load.h"

#include <gio/gio.h>
#include <glib.h>

#include <cstdio>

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

// A local file is measured before it is read, so that an oversized one is never loaded whole.
bool LocalFileTooLarge(const std::string& url) {
  platform::GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme || g_ascii_strcasecmp(scheme.get(), "file") != 0) return false;
  platform::GObjectPtr<GFile> file(g_file_new_for_uri(url.c_str()));
  platform::GObjectPtr<GFileInfo> info(g_file_query_info(
      file.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  return info && g_file_info_get_size(info.get()) > static_cast<goffset>(kMaxCatalogueBytes);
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

std::optional<std::string> FetchCatalogueBody(const std::string& url) {
  if (LocalFileTooLarge(url)) return std::nullopt;
  std::optional<std::string> body = LoadUrlSynchronously(url, kMaxCatalogueBytes);
  if (!body || body->empty()) return std::nullopt;
  return body;
}

void ViewController::GetXml() {
  const std::optional<std::string> body = FetchCatalogueBody(CatalogueUrl());
  if (!body) return;
  const std::string document = LibEncrypt::Deployed()->DecryptConfig(*body);
  g_sItemStr = LoadCatalogueDocument(document, g_XMLinfo);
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
