// Bindings of the key vendors' SKF driver libraries.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ukey/native_library.h"
#include "ukey/skf_types.h"

namespace tarnivel {

// One certificate exported from a key. Only the last two fields are filled.
struct CertContext {
  std::string reserved1;
  std::string reserved2;
  std::string reserved3;
  std::string certificate;  // exactly the bytes the key returned (DER or PEM)
  std::string libraryPath;  // the driver it came from
};

// One SKF driver library: loads it, resolves its entry points by name and opens the key's first
// device, application and container. Main thread only.
class CSKFProvider {
 public:
  using ULONG = skf::ULONG;

  // Loads the library at once; a library that cannot be loaded is tried again by Init.
  explicit CSKFProvider(std::string libPath);
  // Closes what is open; the driver library itself stays loaded for the rest of the process.
  ~CSKFProvider();
  CSKFProvider(const CSKFProvider&) = delete;
  CSKFProvider& operator=(const CSKFProvider&) = delete;

  // 0, or kLibraryNotLoaded with "load lib <path> error, <reason>" on the standard output.
  ULONG LoadLib(const std::string& libPath);
  // Opens the named device, application and container; an empty name takes the first listed.
  ULONG Init(const std::string& devName, const std::string& appName,
             const std::string& containerName);
  // Closes container, application and device; the result of the last close performed.
  ULONG UnInit();

  ULONG GetDevNameList(std::vector<std::string>& list);
  ULONG GetAppNameList(skf::DEVHANDLE deviceHandle, std::vector<std::string>& list);
  ULONG GetContainerNameList(skf::HAPPLICATION applicationHandle, std::vector<std::string>& list);

  // Fills `info` from the connected device.
  ULONG GetDevInfo(skf::Struct_DEVINFO& info);
  // Appends the open container's signature (signFlag) or encryption certificate.
  ULONG GetCertList(std::vector<CertContext>& list, bool signFlag);

  // Unloads the library; a later Init loads it again.
  void freeHandle();

  const std::string& containerName() const { return m_containerName; }
  const std::string& libraryPath() const { return m_libPath; }
  bool isLoaded() const { return m_library.is_loaded(); }
  bool isOpen() const { return m_hContainer != nullptr; }

 private:
  template <skf::Entry E>
  typename skf::Signature<E>::type entry() const {
    return reinterpret_cast<typename skf::Signature<E>::type>(
        m_entries[static_cast<std::size_t>(E)]);
  }
  void ForgetLibrary();

  std::string m_containerName;
  skf::DEVHANDLE m_hDev = nullptr;
  skf::HAPPLICATION m_hApplication = nullptr;
  skf::HCONTAINER m_hContainer = nullptr;
  std::string m_libPath;
  NativeLibrary m_library;
  std::array<void*, skf::kEntryCount> m_entries{};
};

// Appends the names of a list that a driver filled: NUL-terminated names ending with an empty
// one. Drivers that leave out the final empty name, or the last NUL, are read up to `size`.
void AppendSkfNames(const char* buffer, std::size_t size, std::vector<std::string>& list);

// One of the three enumeration functions of a driver, bound to its device or application.
using SkfEnumerate = std::function<skf::ULONG(char* names, skf::ULONG* size)>;

// The two-call protocol of the enumeration functions: ask for the size, then fill a buffer of
// that size and append the names. The driver's result code, unchanged.
skf::ULONG ReadSkfNameList(const SkfEnumerate& enumerate, std::vector<std::string>& list);

// The SerialNumber text of a device record: up to its first NUL, never beyond its 32 bytes.
std::string DeviceSerialNumber(const skf::Struct_DEVINFO& info);

// Driver code ("ft", "hb", "wq") to its binding, in code order. Filled by the certificate report,
// emptied when the window goes.
extern std::map<std::string, std::unique_ptr<CSKFProvider>> g_skfproviders;

enum class SkfDisposal {
  kDestroyOnly,  // the view controller goes away: destroy each binding
  kReleaseAll,   // the window closed: UnInit, freeHandle, then destroy each binding
};

// Empties g_skfproviders in key order, treating each binding as `disposal` says.
void DisposeSkfProviders(SkfDisposal disposal);

}  // namespace tarnivel
