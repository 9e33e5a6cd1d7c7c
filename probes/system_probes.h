// Small native probes: system and engine versions, reachability, opening URLs, file digests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tarnivel {

class Page;
namespace platform {
class Desktop;
}

// VERSION_ID of os-release as "major.minor.patch" (missing numbers are 0).
std::string GetMacos();
// The same from a given os-release file.
std::string GetMacosFromOsRelease(const std::string& os_release_path);

// The version of the web engine showing `page`; empty where none is present.
std::string GetUserAgent(const Page& page);

// True when the catalogue can be fetched from its built-in address.
bool connectedToInternet();

// Hands a URL to the desktop's default handler; empty text or a non-URL opens nothing.
void MyOpenUrl(platform::Desktop& desktop, const std::string& url);

// True when a regular file exists at `path` (symbolic links followed); a folder, a FIFO or a
// device does not count.
bool FindFile(const std::string& path);

// 32 lower-case hex digits of the file's MD5, or empty text when it cannot be read or is not a
// regular file (never waited for: a FIFO or a device is opened without blocking and left unread).
std::string getFileMD5WithPath(const std::string& path);
// The digest read in chunks of `chunk_size` bytes (0 means 8192); no result on any failure.
std::optional<std::string> FileMD5HashCreateWithPath(const std::string& path, size_t chunk_size);

std::string intostring(int32_t value);

// The page's requests served by the probes.
namespace script_methods {
void getmacos(Page& page);      // check_macos("...")
void GetUserAgent(Page& page);  // check_useragent("...")
void js_open_url(platform::Desktop& desktop, const std::string& params);
}  // namespace script_methods

namespace prompt_requests {
std::string getmacos();
std::string GetUserAgent(const Page& page);
std::string check_net();  // "1" when the catalogue's built-in address answers, else "0"
}  // namespace prompt_requests

}  // namespace tarnivel
