#include "probes/system_probes.h"

#include <fcntl.h>
#include <glib.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "base/digest.h"
#include "page/page.h"
#include "page/page_call.h"
#include "platform/desktop.h"
#include "probes/url_loader.h"
#include "tarnivel/deployment.h"

namespace tarnivel {
namespace {

constexpr size_t kDefaultChunkSize = 8192;
// Reads take at least this many bytes (whole chunks): the digest is the same, with far fewer
// system calls on large packages.
constexpr size_t kMinimumReadSize = 128 * 1024;

std::string VersionIdFrom(const std::string& os_release_path) {
  std::ifstream file(os_release_path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("VERSION_ID=", 0) != 0) continue;
    std::string value = line.substr(11);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return {};
}

}  // namespace

std::string GetMacos() {
  std::string version = GetMacosFromOsRelease("/etc/os-release");
  return version != "0.0.0" ? version : GetMacosFromOsRelease("/usr/lib/os-release");
}

std::string GetMacosFromOsRelease(const std::string& os_release_path) {
  // Each component starts at 0; "12" reads as 12.0.0 and "22.04" as 22.4.0.
  std::array<int32_t, 3> components{0, 0, 0};
  const std::string version_id = VersionIdFrom(os_release_path);
  size_t start = 0;
  for (int32_t& component : components) {
    if (start > version_id.size()) break;
    size_t dot = version_id.find('.', start);
    component = static_cast<int32_t>(std::atoi(version_id.substr(start, dot - start).c_str()));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return intostring(components[0]) + "." + intostring(components[1]) + "." +
         intostring(components[2]);
}

std::string GetUserAgent(const Page& page) {
  return page.WebEngineVersion();
}

bool connectedToInternet() {
  return LoadUrlSynchronously(deployment::kCatalogueUrl).has_value();
}

void MyOpenUrl(platform::Desktop& desktop, const std::string& url) {
  if (url.empty()) return;
  // Only an absolute URL goes to the desktop; anything else opens nothing.
  if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr)) return;
  desktop.OpenUri(url);
}

bool FindFile(const std::string& path) {
  // Only the status is asked for, never an open: a FIFO or a device here is neither waited for nor
  // touched. What cannot be hashed as a file (a folder, a FIFO, a device) is not a detection file.
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string getFileMD5WithPath(const std::string& path) {
  return FileMD5HashCreateWithPath(path, kDefaultChunkSize).value_or(std::string());
}

std::optional<std::string> FileMD5HashCreateWithPath(const std::string& path, size_t chunk_size) {
  if (chunk_size == 0) chunk_size = kDefaultChunkSize;
  // Whole chunks at a time, at least kMinimumReadSize: the digest is the same, with far fewer
  // system calls on large packages.
  const size_t chunks_per_read = std::max<size_t>(1, kMinimumReadSize / chunk_size);
  return FileDigestHex(path, EVP_md5(), chunk_size * chunks_per_read);
}

std::string intostring(int32_t value) {
  return std::to_string(value);
}

namespace script_methods {

void getmacos(Page& page) {
  page.Perform(PageCall("check_macos").DoubleQuoted(GetMacos()).Script());
}

void GetUserAgent(Page& page) {
  page.Perform(PageCall("check_useragent").DoubleQuoted(tarnivel::GetUserAgent(page)).Script());
}

void js_open_url(platform::Desktop& desktop, const std::string& params) {
  MyOpenUrl(desktop, params);
}

}  // namespace script_methods

namespace prompt_requests {

std::string getmacos() {
  return GetMacos();
}
std::string GetUserAgent(const Page& page) {
  return tarnivel::GetUserAgent(page);
}
std::string check_net() {
  return connectedToInternet() ? "1" : "0";
}

}  // namespace prompt_requests

}  // namespace tarnivel
