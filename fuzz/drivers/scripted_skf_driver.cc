// An SKF driver whose every answer comes from a script of bytes, so that a fuzz input plays the
// key and its vendor's driver. Each call first reads a result byte (below 0xC0: success, else
// the failure 0x0A000000 + byte) and then what the call returns:
//   name lists and certificate, asked for the size  4-byte little-endian size
//   name lists and certificate, filling a buffer    4-byte size claimed afterwards, 2-byte count,
//                                                   that many bytes written (never beyond the
//                                                   buffer the caller announced)
//   device record                                   2-byte count, that many bytes (at most 512,
//                                                   the longest record of a real driver)
// A script that runs out reads as zeros. The driver also keeps account of the handles it gave
// out, so that the caller's closing of them can be checked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using ULONG = std::uint32_t;
using BOOL = std::int32_t;

constexpr ULONG kOk = 0;
constexpr ULONG kInvalidHandle = 0x0A000005;
constexpr std::size_t kLongestDevInfo = 512;

const std::uint8_t* g_script = nullptr;
std::size_t g_remaining = 0;

// One token per kind of handle; a failed open writes a different, bogus value.
char g_device, g_application, g_container;
void* const kBogus = reinterpret_cast<void*>(0x0badf00d);

struct HandleAccount {
  int open = 0;          // handles given out and not closed
  int bad_closes = 0;    // closes of a handle that was not open
} g_account[3];

std::uint8_t Byte() {
  if (g_remaining == 0) return 0;
  --g_remaining;
  return *g_script++;
}

ULONG Number(int bytes) {
  ULONG value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<ULONG>(Byte()) << (8 * i);
  return value;
}

ULONG Result() {
  const std::uint8_t byte = Byte();
  return byte < 0xC0 ? kOk : 0x0A000000u + byte;
}

// Writes up to `room` scripted bytes into `out`.
void Write(void* out, std::size_t room) {
  const std::size_t count = std::min<std::size_t>({Number(2), room, g_remaining});
  std::memcpy(out, g_script, count);
  g_script += count;
  g_remaining -= count;
}

// A list or a certificate, in the two-call protocol.
ULONG Fill(void* buffer, ULONG* size) {
  if (size == nullptr) return kInvalidHandle;
  const ULONG result = Result();
  if (buffer == nullptr) {
    *size = Number(4);
    return result;
  }
  const ULONG room = *size;
  *size = Number(4);
  Write(buffer, room);
  return result;
}

ULONG Open(int kind, void* token, void** handle) {
  const ULONG result = Result();
  if (handle == nullptr) return kInvalidHandle;
  if (result != kOk) {
    *handle = kBogus;
    return result;
  }
  *handle = token;
  ++g_account[kind].open;
  return kOk;
}

ULONG Close(int kind, void* token, void* handle) {
  if (handle != token || g_account[kind].open == 0) {
    ++g_account[kind].bad_closes;
    return kInvalidHandle;
  }
  --g_account[kind].open;
  return Result();
}

bool IsOpen(int kind, void* token, void* handle) {
  return handle == token && g_account[kind].open > 0;
}

}  // namespace

extern "C" {

// The fuzz target hands over the script of one input.
void ScriptedSkf_Play(const std::uint8_t* script, std::size_t size) {
  g_script = script;
  g_remaining = size;
  for (HandleAccount& account : g_account) account = HandleAccount{};
}

// Handles still open, and closes of handles that were not open, since the script began.
void ScriptedSkf_Account(int* open, int* bad_closes) {
  *open = *bad_closes = 0;
  for (const HandleAccount& account : g_account) {
    *open += account.open;
    *bad_closes += account.bad_closes;
  }
}

ULONG SKF_EnumDev(BOOL, char* names, ULONG* size) { return Fill(names, size); }

ULONG SKF_ConnectDev(char* name, void** device) {
  if (name == nullptr) return kInvalidHandle;
  (void)std::strlen(name);  // a name must end with its NUL
  return Open(0, &g_device, device);
}

ULONG SKF_DisConnectDev(void* device) { return Close(0, &g_device, device); }

ULONG SKF_GetDevInfo(void* device, void* record) {
  if (!IsOpen(0, &g_device, device) || record == nullptr) return kInvalidHandle;
  const ULONG result = Result();
  Write(record, kLongestDevInfo);
  return result;
}

ULONG SKF_EnumApplication(void* device, char* names, ULONG* size) {
  if (!IsOpen(0, &g_device, device)) return kInvalidHandle;
  return Fill(names, size);
}

ULONG SKF_OpenApplication(void* device, char* name, void** application) {
  if (!IsOpen(0, &g_device, device) || name == nullptr) return kInvalidHandle;
  (void)std::strlen(name);
  return Open(1, &g_application, application);
}

ULONG SKF_CloseApplication(void* application) { return Close(1, &g_application, application); }

ULONG SKF_EnumContainer(void* application, char* names, ULONG* size) {
  if (!IsOpen(1, &g_application, application)) return kInvalidHandle;
  return Fill(names, size);
}

ULONG SKF_OpenContainer(void* application, char* name, void** container) {
  if (!IsOpen(1, &g_application, application) || name == nullptr) return kInvalidHandle;
  (void)std::strlen(name);
  return Open(2, &g_container, container);
}

ULONG SKF_CloseContainer(void* container) { return Close(2, &g_container, container); }

ULONG SKF_ExportCertificate(void* container, BOOL, std::uint8_t* certificate, ULONG* length) {
  if (!IsOpen(2, &g_container, container)) return kInvalidHandle;
  return Fill(certificate, length);
}

}  // extern "C"
