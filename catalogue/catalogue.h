// The bank's component catalogue as it is held in memory, filled by GetXml.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnivel {

// A file whose presence and MD5 show that a component is installed.
struct st_entry_info {
  std::string md5;
  std::string local;
  std::string remote;
  std::string version;
};

// A package that installs a component (or the assistant itself).
struct st_download_info {
  std::string md5;
  std::string url;
  // The package's SHA-256 (64 hex digits) where the catalogue gives one: then it must match too.
  std::string sha256 = {};
};

// One catalogue item.
struct st_item_t {
  std::map<std::string, std::string> attrs;
  std::vector<st_entry_info> files;
  std::vector<st_download_info> installers;
};

class CXMLinfo {
 public:
  std::vector<st_item_t> m_items;
  std::map<std::string, std::string> m_data;
  std::vector<st_entry_info> m_appEntries;
  std::vector<st_download_info> m_appDownloads;
  bool m_imperative = false;
};

// The catalogue of this run (main thread only).
extern CXMLinfo g_XMLinfo;
// The page's list of catalogue items (JSON); absent until a load has built it.
extern std::optional<std::string> g_sItemStr;

// Whether the catalogue held now was verified against the bank's signing key.
bool CatalogueSignatureVerified();

}  // namespace tarnivel
