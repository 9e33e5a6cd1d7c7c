#include "ukey/key_type_probe.h"

#include <array>
#include <cstdint>
#include <string>

#include "base/paths.h"
#include "page/page.h"
#include "page/page_call.h"
#include "ukey/native_library.h"

namespace tarnivel {

void* m_hDL = nullptr;

namespace {

struct ProbeLibrary {
  int family;
  const char* file;  // appended to the resources folder
};

// In probing order.
constexpr std::array<ProbeLibrary, 3> kProbeLibraries{{
    {2, "/libHDZBUkeyAPI.so"},
    {0, "/libDORV_FT_InterPass3000.so"},
    {1, "/libWDDORV.so"},
}};

using GetKeyTypeFunction = std::uint32_t (*)();

// 0 and 1 both mean "a key of this family is present"; what tells them apart is the vendor's.
bool ReportsKey(std::uint32_t answer) {
  return answer < 2;
}

}  // namespace

int GetKey(int*) {
  const std::string& resources = paths::ResourcesDir();
  for (const ProbeLibrary& probe : kProbeLibraries) {
    NativeLibrary library = NativeLibrary::Open(resources + probe.file);
    const auto get_key_type = library.Symbol<GetKeyTypeFunction>("GetKeyType");
    // Probe libraries stay loaded for the rest of the process, whether or not they answered.
    m_hDL = library.KeepLoaded();
    if (get_key_type != nullptr && ReportsKey(get_key_type())) return probe.family;
  }
  m_hDL = nullptr;
  return -1;
}

namespace script_methods {

void check_keytype(Page& page) {
  page.Perform(PageCall("set_key").DoubleQuoted(std::to_string(GetKey())).Script());
}

}  // namespace script_methods

}  // namespace tarnivel
