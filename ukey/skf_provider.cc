#include "ukey/skf_provider.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "logs/logging.h"

namespace tarnivel {

using skf::Entry;
using skf::SAR_FAIL;
using skf::SAR_OK;
using ULONG = skf::ULONG;

std::map<std::string, std::unique_ptr<CSKFProvider>> g_skfproviders;

namespace {

// A certificate or a name list is a few kilobytes. A driver that asks for more than this is
// treated like memory that cannot be had, rather than trusted with an allocation of up to 4 GiB.
constexpr ULONG kMaxDriverBufferBytes = 1u << 20;

// Vendors' device records run from under 290 to over 300 bytes: the driver writes into a zeroed
// buffer well beyond the longest of them, of which only the standard record is kept.
constexpr std::size_t kDevInfoBufferBytes = 1024;
static_assert(kDevInfoBufferBytes >= 2 * sizeof(skf::Struct_DEVINFO));

// A zeroed buffer of `bytes` for a driver that reported `reported` bytes; nothing when the
// report is beyond any real need or the memory cannot be had.
std::optional<std::vector<unsigned char>> AllocateDriverBuffer(ULONG reported, std::size_t bytes) {
  if (reported > kMaxDriverBufferBytes) return std::nullopt;
  try {
    return std::vector<unsigned char>(bytes, 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

void AppendSkfNames(const char* buffer, std::size_t size, std::vector<std::string>& list) {
  std::size_t position = 0;
  while (position < size) {
    const char* start = buffer + position;
    const auto* end = static_cast<const char*>(std::memchr(start, '\0', size - position));
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(end - start) : size - position;
    if (length == 0) break;
    list.emplace_back(start, length);
    position += length + 1;
  }
}

ULONG ReadSkfNameList(const SkfEnumerate& enumerate, std::vector<std::string>& list) {
  ULONG size = 0;
  ULONG result = enumerate(nullptr, &size);
  if (result != SAR_OK) return result;
  std::optional<std::vector<unsigned char>> buffer =
      AllocateDriverBuffer(size, std::max<std::size_t>(size, 1));
  if (!buffer) return SAR_FAIL;

  auto* names = reinterpret_cast<char*>(buffer->data());
  ULONG filled = size;
  result = enumerate(names, &filled);
  if (result == SAR_OK) AppendSkfNames(names, std::min<std::size_t>(filled, size), list);
  return result;
}

CSKFProvider::CSKFProvider(std::string libPath) : m_libPath(std::move(libPath)) {
  LoadLib(m_libPath);
}

CSKFProvider::~CSKFProvider() {
  UnInit();
  // Destroying a binding does not unload its driver: vendors' drivers may keep threads or exit
  // handlers of their own, which must not find their code gone. freeHandle unloads on purpose.
  m_library.KeepLoaded();
}

ULONG CSKFProvider::LoadLib(const std::string& libPath) {
  if (m_library.is_loaded()) {
    UnInit();
    ForgetLibrary();
  }
  std::string error;
  m_library = NativeLibrary::Open(libPath, &error);
  if (!m_library.is_loaded()) {
    std::printf("load lib %s error, %s\n", libPath.c_str(), error.c_str());
    return skf::kLibraryNotLoaded;
  }
  for (std::size_t i = 0; i < skf::kEntryCount; ++i) {
    m_entries[i] = m_library.Resolve(skf::kEntryNames[i]);
  }
  return SAR_OK;
}

ULONG CSKFProvider::Init(const std::string& devName, const std::string& appName,
                         const std::string& containerName) {
  if (!m_library.is_loaded()) {
    const ULONG loaded = LoadLib(m_libPath);
    if (loaded != SAR_OK) return loaded;
  }
  const auto connect = entry<Entry::SKF_ConnectDev>();
  const auto open_application = entry<Entry::SKF_OpenApplication>();
  const auto open_container = entry<Entry::SKF_OpenContainer>();
  if (connect == nullptr || open_application == nullptr || open_container == nullptr) {
    return SAR_FAIL;
  }
  UnInit();

  std::string device = devName;
  if (device.empty()) {
    std::vector<std::string> names;
    GetDevNameList(names);
    if (!names.empty()) device = names.front();
  }
  // Handles are kept only from calls that succeeded: a failed call's output is not a handle.
  skf::DEVHANDLE device_handle = nullptr;
  ULONG result = connect(device.data(), &device_handle);
  if (result != SAR_OK) return result;
  m_hDev = device_handle;

  std::string application = appName;
  if (application.empty()) {
    std::vector<std::string> names;
    GetAppNameList(m_hDev, names);
    if (!names.empty()) application = names.front();
  }
  skf::HAPPLICATION application_handle = nullptr;
  result = open_application(m_hDev, application.data(), &application_handle);
  if (result != SAR_OK) return result;
  m_hApplication = application_handle;

  std::string container = containerName;
  if (container.empty()) {
    std::vector<std::string> names;
    if (GetContainerNameList(m_hApplication, names) == SAR_OK && !names.empty()) {
      container = names.front();
    }
  }
  m_containerName = container;
  skf::HCONTAINER container_handle = nullptr;
  result = open_container(m_hApplication, container.data(), &container_handle);
  if (result == SAR_OK) m_hContainer = container_handle;
  return result;
}

ULONG CSKFProvider::UnInit() {
  ULONG result = SAR_OK;
  if (m_hContainer != nullptr) {
    if (const auto close = entry<Entry::SKF_CloseContainer>()) result = close(m_hContainer);
    m_hContainer = nullptr;
  }
  if (m_hApplication != nullptr) {
    if (const auto close = entry<Entry::SKF_CloseApplication>()) result = close(m_hApplication);
    m_hApplication = nullptr;
  }
  if (m_hDev != nullptr) {
    if (const auto disconnect = entry<Entry::SKF_DisConnectDev>()) result = disconnect(m_hDev);
    m_hDev = nullptr;
  }
  return result;
}

ULONG CSKFProvider::GetDevNameList(std::vector<std::string>& list) {
  const auto enumerate = entry<Entry::SKF_EnumDev>();
  if (enumerate == nullptr) return SAR_FAIL;
  constexpr skf::BOOL kPresentOnly = 1;
  return ReadSkfNameList(
      [enumerate](char* names, ULONG* size) { return enumerate(kPresentOnly, names, size); }, list);
}

ULONG CSKFProvider::GetAppNameList(skf::DEVHANDLE deviceHandle, std::vector<std::string>& list) {
  const auto enumerate = entry<Entry::SKF_EnumApplication>();
  if (enumerate == nullptr || deviceHandle == nullptr) return SAR_FAIL;
  return ReadSkfNameList(
      [&](char* names, ULONG* size) { return enumerate(deviceHandle, names, size); }, list);
}

ULONG CSKFProvider::GetContainerNameList(skf::HAPPLICATION applicationHandle,
                                         std::vector<std::string>& list) {
  const auto enumerate = entry<Entry::SKF_EnumContainer>();
  if (enumerate == nullptr || applicationHandle == nullptr) return SAR_FAIL;
  return ReadSkfNameList(
      [&](char* names, ULONG* size) { return enumerate(applicationHandle, names, size); }, list);
}

ULONG CSKFProvider::GetDevInfo(skf::Struct_DEVINFO& info) {
  const auto get_info = entry<Entry::SKF_GetDevInfo>();
  if (get_info == nullptr || m_hDev == nullptr) return SAR_FAIL;
  alignas(std::max_align_t) std::array<unsigned char, kDevInfoBufferBytes> buffer{};
  const ULONG result = get_info(m_hDev, reinterpret_cast<skf::Struct_DEVINFO*>(buffer.data()));
  std::memcpy(&info, buffer.data(), sizeof info);
  return result;
}

ULONG CSKFProvider::GetCertList(std::vector<CertContext>& list, bool signFlag) {
  const auto export_certificate = entry<Entry::SKF_ExportCertificate>();
  if (export_certificate == nullptr || m_hContainer == nullptr) return SAR_FAIL;
  const skf::BOOL sign = signFlag ? 1 : 0;

  ULONG length = 0;
  ULONG result = export_certificate(m_hContainer, sign, nullptr, &length);
  if (result != SAR_OK) return result;
  Log_Write_SKF("SKF_ExportCertificate Len:" + std::to_string(length));

  // length + 1 is counted in size_t: in 32 bits a length of 0xFFFFFFFF would wrap to an empty
  // buffer that the driver then writes into.
  std::optional<std::vector<unsigned char>> buffer =
      AllocateDriverBuffer(length, static_cast<std::size_t>(length) + 1);
  if (!buffer) {
    Log_Write_SKF("SKF_ExportCertificate new space Failed:");
    return SAR_FAIL;
  }

  ULONG exported = length;
  result = export_certificate(m_hContainer, sign, buffer->data(), &exported);
  if (result != SAR_OK) {
    Log_Write_SKF("SKF_ExportCertificate export failed");
    return result;
  }
  Log_Write_SKF("SKF_ExportCertificate export sucess");
  // A driver that claims more than the buffer it was given has written at most the buffer.
  const std::size_t kept = std::min<std::size_t>(exported, length);
  CertContext context;
  context.certificate.assign(reinterpret_cast<const char*>(buffer->data()), kept);
  context.libraryPath = m_libPath;
  list.push_back(std::move(context));
  return result;
}

void CSKFProvider::freeHandle() {
  // Handles of an unloaded driver mean nothing to the next load of it.
  m_hContainer = nullptr;
  m_hApplication = nullptr;
  m_hDev = nullptr;
  ForgetLibrary();
}

void CSKFProvider::ForgetLibrary() {
  m_entries.fill(nullptr);
  m_library.Close();
}

std::string DeviceSerialNumber(const skf::Struct_DEVINFO& info) {
  const char* serial = info.SerialNumber;
  const auto* end = static_cast<const char*>(std::memchr(serial, '\0', sizeof info.SerialNumber));
  return std::string(serial, end != nullptr ? end : serial + sizeof info.SerialNumber);
}

void DisposeSkfProviders(SkfDisposal disposal) {
  for (auto& [code, provider] : g_skfproviders) {
    if (disposal == SkfDisposal::kReleaseAll) {
      provider->UnInit();
      provider->freeHandle();
    }
    provider.reset();
  }
  g_skfproviders.clear();
}

}  // namespace tarnivel
