// Our own declarations of the smart-key (SKF) interface of GM/T 0016, as far as this system
// binds it: the basic types, the device information record, the result codes we produce or
// rely on, the names of the entry points a driver exports and the signatures of those we call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarnivel::skf {

using ULONG = std::uint32_t;
using BOOL = std::int32_t;  // passed by value, 0 or 1
using BYTE = std::uint8_t;
using CHAR = char;
using LPSTR = char*;
using DEVHANDLE = void*;
using HAPPLICATION = void*;
using HCONTAINER = void*;

constexpr ULONG SAR_OK = 0;
// The general failure code: a missing entry point or handle, or memory that cannot be had.
constexpr ULONG SAR_FAIL = 0x0A000001;
// Not a driver code: the driver library itself could not be loaded.
constexpr ULONG kLibraryNotLoaded = 0xFFFFFFFF;

#pragma pack(push, 1)
struct Struct_Version {
  BYTE major;
  BYTE minor;
};

// The device information record as the standard lays it out: byte-sized fields only up to the
// capability words, and no padding anywhere. Drivers disagree about the length of the tail, so
// callers hand drivers a larger buffer (see CSKFProvider::GetDevInfo).
struct Struct_DEVINFO {
  Struct_Version Version;
  CHAR Manufacturer[64];
  CHAR Issuer[64];
  CHAR Label[32];
  CHAR SerialNumber[32];
  Struct_Version HWVersion;
  Struct_Version FirmwareVersion;
  ULONG AlgSymCap;
  ULONG AlgAsymCap;
  ULONG AlgHashCap;
  ULONG DevAuthAlgId;
  ULONG TotalSpace;
  ULONG FreeSpace;
  ULONG MaxECCBufferSize;
  ULONG MaxBufferSize;
  BYTE Reserved[64];
};
#pragma pack(pop)

static_assert(offsetof(Struct_DEVINFO, SerialNumber) == 162);
static_assert(sizeof(Struct_DEVINFO::SerialNumber) == 32);
static_assert(sizeof(Struct_DEVINFO) == 294);

// Every entry point the binding resolves, in resolution order.
#define TARNIVEL_SKF_ENTRY_POINTS(X)                                                            \
  X(SKF_WaitForDevEvent) X(SKF_CancelWaitForDevEvent) X(SKF_EnumDev) X(SKF_ConnectDev)           \
  X(SKF_DisConnectDev) X(SKF_GetDevState) X(SKF_SetLabel) X(SKF_GetDevInfo) X(SKF_LockDev)        \
  X(SKF_UnlockDev) X(SKF_Transmit) X(SKF_ChangeDevAuthKey) X(SKF_DevAuth) X(SKF_ChangePIN)        \
  X(SKF_GetPINInfo) X(SKF_VerifyPIN) X(SKF_UnblockPIN) X(SKF_ClearSecureState)                   \
  X(SKF_CreateApplication) X(SKF_EnumApplication) X(SKF_DeleteApplication)                       \
  X(SKF_OpenApplication) X(SKF_CloseApplication) X(SKF_CreateFile) X(SKF_DeleteFile)             \
  X(SKF_EnumFiles) X(SKF_GetFileInfo) X(SKF_ReadFile) X(SKF_WriteFile) X(SKF_CreateContainer)    \
  X(SKF_DeleteContainer) X(SKF_OpenContainer) X(SKF_CloseContainer) X(SKF_EnumContainer)         \
  X(SKF_GetContainerType) X(SKF_GenRandom) X(SKF_GenExtRSAKey) X(SKF_GenRSAKeyPair)              \
  X(SKF_ImportRSAKeyPair) X(SKF_RSASignData) X(SKF_RSAVerify) X(SKF_RSAExportSessionKey)         \
  X(SKF_RSADecrypt) X(SKF_GenECCKeyPair) X(SKF_ImportECCKeyPair) X(SKF_ECCSignData)              \
  X(SKF_ECCVerify) X(SKF_ECCExportSessionKey) X(SKF_GenerateAgreementDataWithECC)                \
  X(SKF_GenerateKeyWithECC) X(SKF_GenerateAgreementDataAndKeyWithECC) X(SKF_ExportPublicKey)     \
  X(SKF_ImportSessionKey) X(SKF_EncryptInit) X(SKF_Encrypt) X(SKF_EncryptUpdate)                 \
  X(SKF_EncryptFinal) X(SKF_DecryptInit) X(SKF_Decrypt) X(SKF_DecryptUpdate) X(SKF_DecryptFinal) \
  X(SKF_DigestInit) X(SKF_Digest) X(SKF_DigestUpdate) X(SKF_DigestFinal) X(SKF_MacInit)          \
  X(SKF_Mac) X(SKF_MacUpdate) X(SKF_MacFinal) X(SKF_CloseHandle) X(SKF_SetSymmKey)               \
  X(SKF_GetConProperty) X(SKF_ImportCertificate) X(SKF_ExportCertificate)                        \
  X(SKF_PrvKeyDecrypt) X(SKF_ExtRSAPubKeyOperationEx) X(SKF_ExtRSAPriKeyOperationEx)             \
  X(SKF_RSAPubKeyEncrypt) X(SKF_RSAPriKeyDecrypt) X(SKF_RSAPriKeyEncrypt)                        \
  X(SKF_RSAPubKeyDecrypt) X(SKF_GetDevAuthSymmAlgID) X(SKF_ECCDecrypt)                           \
  X(SKF_ImportCACertificate) X(SKF_ExportCACertificate) X(SKF_ExtRSAPubKeyOperation)             \
  X(SKF_ExtRSAPriKeyOperation) X(SKF_ExtECCEncrypt) X(SKF_ExtECCDecrypt) X(SKF_ExtECCSign)       \
  X(SKF_ExtECCVerify)

enum class Entry : std::size_t {
#define TARNIVEL_SKF_ENUMERATOR(name) name,
  TARNIVEL_SKF_ENTRY_POINTS(TARNIVEL_SKF_ENUMERATOR)
#undef TARNIVEL_SKF_ENUMERATOR
  kCount
};

inline constexpr std::size_t kEntryCount = static_cast<std::size_t>(Entry::kCount);
static_assert(kEntryCount == 91);

inline constexpr std::array<const char*, kEntryCount> kEntryNames = {
#define TARNIVEL_SKF_NAME(name) #name,
    TARNIVEL_SKF_ENTRY_POINTS(TARNIVEL_SKF_NAME)
#undef TARNIVEL_SKF_NAME
};

// Signatures of the entry points this system calls; the others are resolved but never called,
// and so have none.
template <Entry>
struct Signature;
template <>
struct Signature<Entry::SKF_EnumDev> {
  using type = ULONG (*)(BOOL bPresent, LPSTR szNameList, ULONG* pulSize);
};
template <>
struct Signature<Entry::SKF_ConnectDev> {
  using type = ULONG (*)(LPSTR szName, DEVHANDLE* phDev);
};
template <>
struct Signature<Entry::SKF_DisConnectDev> {
  using type = ULONG (*)(DEVHANDLE hDev);
};
template <>
struct Signature<Entry::SKF_GetDevInfo> {
  using type = ULONG (*)(DEVHANDLE hDev, Struct_DEVINFO* pDevInfo);
};
template <>
struct Signature<Entry::SKF_EnumApplication> {
  using type = ULONG (*)(DEVHANDLE hDev, LPSTR szAppName, ULONG* pulSize);
};
template <>
struct Signature<Entry::SKF_OpenApplication> {
  using type = ULONG (*)(DEVHANDLE hDev, LPSTR szAppName, HAPPLICATION* phApplication);
};
template <>
struct Signature<Entry::SKF_CloseApplication> {
  using type = ULONG (*)(HAPPLICATION hApplication);
};
template <>
struct Signature<Entry::SKF_EnumContainer> {
  using type = ULONG (*)(HAPPLICATION hApplication, LPSTR szContainerName, ULONG* pulSize);
};
template <>
struct Signature<Entry::SKF_OpenContainer> {
  using type = ULONG (*)(HAPPLICATION hApplication, LPSTR szContainerName,
                         HCONTAINER* phContainer);
};
template <>
struct Signature<Entry::SKF_CloseContainer> {
  using type = ULONG (*)(HCONTAINER hContainer);
};
template <>
struct Signature<Entry::SKF_ExportCertificate> {
  using type = ULONG (*)(HCONTAINER hContainer, BOOL bSignFlag, BYTE* pbCert, ULONG* pulCertLen);
};

}  // namespace tarnivel::skf
