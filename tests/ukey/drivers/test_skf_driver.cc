// An SKF driver for tests. It implements the eleven entry points the assistant calls and plays
// the key described by files in the folder that holds the library file itself, so that copies
// of the library in different folders are different keys:
//   devices, applications, containers   the name lists exactly as the driver returns them
//                                       (missing: an empty list)
//   devinfo                             the bytes written into the caller's device record
//   certs/<container>.sign, .enc        the container's certificates
//   results   lines "<function> <code>": the function fails with that code; "<function>.fill"
//             only when it is handed a buffer
//   sizes     lines "<function> <size> [<size after filling>]": the sizes it reports
// Every call is appended to the file "calls" as one line: the function and its argument.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ULONG = std::uint32_t;
using BOOL = std::int32_t;

// The tests compare against these codes: kUnknownName is the provider test's kDriverUnknownName,
// and kNoCertificate appears in decimal in the report log.
constexpr ULONG kOk = 0;
constexpr ULONG kInvalidHandle = 0x0A000005;
constexpr ULONG kUnknownName = 0x0A000006;
constexpr ULONG kBufferTooSmall = 0x0A000020;
constexpr ULONG kNoCertificate = 0x0A000031;
// At most this many bytes of the devinfo fixture are copied, so the caller's record needs room for
// the fixture up to this length.
constexpr std::size_t kLongestDevInfo = 512;

// dladdr on a function of this library gives the loaded file's path, so each copy finds its own
// folder. It falls back to "." when the lookup fails or the path has no slash.
std::string Folder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Folder), &info) == 0 || info.dli_fname == nullptr) return ".";
  std::string path = info.dli_fname;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Binary reading keeps embedded NULs in name lists and certificates. nullopt keeps a missing file
// apart from an empty one: a missing certificate gives kNoCertificate, an empty one a length of 0.
std::optional<std::string> ReadFixture(const std::string& name) {
  std::ifstream file(Folder() + "/" + name, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// Opening in append mode on every call lets tests read or delete the file between calls.
void LogCall(const std::string& function, const std::string& argument) {
  std::ofstream calls(Folder() + "/calls", std::ios::app);
  calls << function << ' ' << argument << '\n';
}

// The numbers that follow `key` on its line of the fixture `name`.
std::vector<ULONG> FixtureNumbers(const std::string& name, const std::string& key) {
  // A missing fixture reads as empty and yields no numbers, and the first line whose first word
  // equals key wins. strtoul with base 0 takes decimal or 0x hex, so "SKF_EnumDev 6 4096" gives
  // {6, 4096}.
  std::istringstream lines(ReadFixture(name).value_or(""));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first != key) continue;
    std::vector<ULONG> numbers;
    std::string word;
    while (words >> word) numbers.push_back(static_cast<ULONG>(std::strtoul(word.c_str(), nullptr, 0)));
    return numbers;
  }
  return {};
}

// A plain entry applies to every call; the ".fill" entry is consulted only when a buffer is handed
// over and no plain entry exists. For example, "SKF_EnumDev.fill 0x0A000020" lets the size query
// pass but fails the fill.
std::optional<ULONG> ForcedResult(const std::string& function, bool filling) {
  std::vector<ULONG> code = FixtureNumbers("results", function);
  if (code.empty() && filling) code = FixtureNumbers("results", function + ".fill");
  if (code.empty()) return std::nullopt;
  return code.front();
}

// Splits at NULs and stops at the first empty name or at the end. An unterminated last name still
// counts, so "Key01\0Key02" gives two names, and an empty name is never yielded.
std::vector<std::string> ListedNames(const std::string& list) {
  std::vector<std::string> names;
  std::size_t position = 0;
  while (position < list.size()) {
    const std::size_t end = std::min(list.find('\0', position), list.size());
    if (end == position) break;
    names.push_back(list.substr(position, end - position));
    position = end + 1;
  }
  return names;
}

// An empty name is never listed, so opening with an empty name always ends in kUnknownName.
bool IsListed(const std::string& fixture, const std::string& name) {
  const std::vector<std::string> names = ListedNames(ReadFixture(fixture).value_or(""));
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The size-then-fill protocol: `data` is what a fill writes, the sizes fixture may override
// what is reported.
ULONG ReturnBytes(const std::string& function, const std::string& data, unsigned char* buffer,
                  ULONG* size) {
  // A size query reports the first sizes entry when present, otherwise the data's length.
  if (size == nullptr) return kUnknownName;
  const std::vector<ULONG> sizes = FixtureNumbers("sizes", function);
  if (buffer == nullptr) {
    *size = sizes.empty() ? static_cast<ULONG>(data.size()) : sizes[0];
    return kOk;
  }
  // Without a sizes override, a short buffer is refused. With one, the copy is bounded by the
  // caller's size, and the size reported afterwards may differ from what was written.
  if (sizes.empty() && *size < data.size()) return kBufferTooSmall;
  std::memcpy(buffer, data.data(), std::min<std::size_t>(*size, data.size()));
  // With "6 4096", a caller passing 6 gets "Key01\0" copied but is told 4096, which tests the
  // caller reading only what it allocated.
  if (sizes.size() > 1) {
    *size = sizes[1];
  } else if (!sizes.empty()) {
    *size = sizes[0];
  } else {
    *size = static_cast<ULONG>(data.size());
  }
  return kOk;
}

ULONG EnumerateNames(const std::string& function, const std::string& fixture, char* names,
                     ULONG* size) {
  // The argument logged is "size" or "fill". A missing list fixture becomes a single NUL, an empty
  // list.
  LogCall(function, names == nullptr ? "size" : "fill");
  if (auto forced = ForcedResult(function, names != nullptr)) return *forced;
  const std::string list = ReadFixture(fixture).value_or(std::string(1, '\0'));
  return ReturnBytes(function, list, reinterpret_cast<unsigned char*>(names), size);
}

// The kind stops a handle of one level from being accepted where another level is expected.
struct Handle {
  char kind;  // 'D'evice, 'A'pplication, 'C'ontainer
  std::string name;
};
// Owns every open handle. The pointer handed to the caller is the Handle's own address, so a
// closed or foreign pointer is not found and gets kInvalidHandle.
std::map<void*, std::unique_ptr<Handle>> g_open_handles;

void* OpenHandle(char kind, const std::string& name) {
  auto handle = std::make_unique<Handle>(Handle{kind, name});
  void* key = handle.get();
  g_open_handles.emplace(key, std::move(handle));
  return key;
}

Handle* FindHandle(void* key, char kind) {
  auto found = g_open_handles.find(key);
  return found != g_open_handles.end() && found->second->kind == kind ? found->second.get()
                                                                      : nullptr;
}

// The name is logged before any check. A forced result returns before the erase, so the handle
// stays open.
ULONG CloseHandle(const char* function, void* key, char kind) {
  Handle* handle = FindHandle(key, kind);
  LogCall(function, handle != nullptr ? handle->name : "<invalid handle>");
  if (handle == nullptr) return kInvalidHandle;
  if (auto forced = ForcedResult(function, false)) return *forced;
  g_open_handles.erase(key);
  return kOk;
}

// A parent_kind of 0 means no parent, as for ConnectDev. The checks run in order: handle, forced
// result, then the name listing. Every attempt is logged first, failed ones included.
ULONG OpenNamed(const char* function, const std::string& fixture, void* parent, char parent_kind,
                char kind, const char* name, void** opened) {
  const std::string text = name != nullptr ? name : "";
  LogCall(function, text);
  if (opened == nullptr || (parent_kind != 0 && FindHandle(parent, parent_kind) == nullptr)) {
    return kInvalidHandle;
  }
  if (auto forced = ForcedResult(function, false)) return *forced;
  if (!IsListed(fixture, text)) return kUnknownName;
  *opened = OpenHandle(kind, text);
  return kOk;
}

}  // namespace

extern "C" {

// The BOOL argument is ignored.
ULONG SKF_EnumDev(BOOL, char* szNameList, ULONG* pulSize) {
  return EnumerateNames("SKF_EnumDev", "devices", szNameList, pulSize);
}

ULONG SKF_ConnectDev(char* szName, void** phDev) {
  return OpenNamed("SKF_ConnectDev", "devices", nullptr, 0, 'D', szName, phDev);
}

ULONG SKF_DisConnectDev(void* hDev) { return CloseHandle("SKF_DisConnectDev", hDev, 'D'); }

ULONG SKF_GetDevInfo(void* hDev, void* pDevInfo) {
  Handle* device = FindHandle(hDev, 'D');
  LogCall("SKF_GetDevInfo", device != nullptr ? device->name : "<invalid handle>");
  if (device == nullptr || pDevInfo == nullptr) return kInvalidHandle;
  // Checked as filling, so both a plain and a ".fill" entry fail it. Without a devinfo fixture
  // nothing is copied and the caller's record stays as it was.
  if (auto forced = ForcedResult("SKF_GetDevInfo", true)) return *forced;
  const std::string record = ReadFixture("devinfo").value_or("");
  std::memcpy(pDevInfo, record.data(), std::min(record.size(), kLongestDevInfo));
  return kOk;
}

ULONG SKF_EnumApplication(void* hDev, char* szAppName, ULONG* pulSize) {
  // The parent is checked before logging, so an enumeration with a bad handle leaves no line in
  // calls.
  if (FindHandle(hDev, 'D') == nullptr) return kInvalidHandle;
  return EnumerateNames("SKF_EnumApplication", "applications", szAppName, pulSize);
}

ULONG SKF_OpenApplication(void* hDev, char* szAppName, void** phApplication) {
  return OpenNamed("SKF_OpenApplication", "applications", hDev, 'D', 'A', szAppName,
                   phApplication);
}

ULONG SKF_CloseApplication(void* hApplication) {
  return CloseHandle("SKF_CloseApplication", hApplication, 'A');
}

ULONG SKF_EnumContainer(void* hApplication, char* szContainerName, ULONG* pulSize) {
  if (FindHandle(hApplication, 'A') == nullptr) return kInvalidHandle;
  return EnumerateNames("SKF_EnumContainer", "containers", szContainerName, pulSize);
}

ULONG SKF_OpenContainer(void* hApplication, char* szContainerName, void** phContainer) {
  return OpenNamed("SKF_OpenContainer", "containers", hApplication, 'A', 'C', szContainerName,
                   phContainer);
}

ULONG SKF_CloseContainer(void* hContainer) {
  return CloseHandle("SKF_CloseContainer", hContainer, 'C');
}

ULONG SKF_ExportCertificate(void* hContainer, BOOL bSignFlag, unsigned char* pbCert,
                            ULONG* pulCertLen) {
  Handle* container = FindHandle(hContainer, 'C');
  // A true flag reads the .sign file, false the .enc file, both named after the container.
  const std::string file =
      "certs/" + (container != nullptr ? container->name : "") + (bSignFlag ? ".sign" : ".enc");
  LogCall("SKF_ExportCertificate", container != nullptr ? file : "<invalid handle>");
  if (container == nullptr) return kInvalidHandle;
  if (auto forced = ForcedResult("SKF_ExportCertificate", pbCert != nullptr)) return *forced;
  std::optional<std::string> certificate = ReadFixture(file);
  // A missing certificate fails the size query itself, before any buffer is handed over.
  if (!certificate) return kNoCertificate;
  return ReturnBytes("SKF_ExportCertificate", *certificate, pbCert, pulCertLen);
}

}  // extern "C"
