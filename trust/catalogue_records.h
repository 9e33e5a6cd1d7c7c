// The records of the bank's component catalogue, as the document reader fills them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "trust/signed_catalogue.h"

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
  // The envelope and signature this catalogue was read from, when its signature was checked;
  // what the privileged side checks each package against.
  std::shared_ptr<const SignedCatalogue> m_signed;
};

}  // namespace tarnivel
