/*
 * Tests CSKFProvider against the fake SKF driver, checking the calls file each copy of the driver
 * writes. Init connects a device, opens an application and a container, listing each level to take
 * its first name when none is given. GetCertList exports from the open container, and UnInit
 * closes the three in reverse order. A library that cannot be loaded fails every call and is
 * retried by the next Init, and freeHandle unloads it. The tests also cover DisposeSkfProviders on
 * the g_skfproviders registry, DeviceSerialNumber, and the log entries written during export.
 */
#include "ukey/skf_provider.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dl_handle.h"
#include "tests/support/temp_home.h"
#include "tests/ukey/ukey_test_support.h"

namespace tarnivel {
namespace {

using skf::ULONG;
using testing::DevInfoRecord;
using testing::DriverCalls;
using testing::FakeKey;
using testing::ForgetDriverCalls;
using testing::InstallFakeKey;
using testing::ReadFile;
using testing::WriteFile;
using namespace std::string_literals;

// kGeneralFailure is the provider's own answer when nothing is loaded or open, or a size is
// absurd. kNotLoaded is Init's answer when the library cannot be loaded.
constexpr ULONG kGeneralFailure = 0x0A000001;
constexpr ULONG kNotLoaded = 0xFFFFFFFF;
constexpr ULONG kDriverUnknownName = 0x0A000006;  // the test driver's answer to unlisted names

// RTLD_NOLOAD checks whether the library is still mapped without loading it.
bool IsMapped(const std::string& library) {
  const testing::DlHandlePtr handle(dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD));
  return handle != nullptr;
}

std::vector<std::string> Concatenate(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// With empty names, Init queries each list's size, fills it, then opens the first name. kCloseAll
// is the reverse-order teardown.
const std::vector<std::string> kOpenFirstNames = {
    "SKF_EnumDev size",         "SKF_EnumDev fill",         "SKF_ConnectDev Key01",
    "SKF_EnumApplication size", "SKF_EnumApplication fill", "SKF_OpenApplication BankApp",
    "SKF_EnumContainer size",   "SKF_EnumContainer fill",   "SKF_OpenContainer Sign1"};
const std::vector<std::string> kCloseAll = {
    "SKF_CloseContainer Sign1", "SKF_CloseApplication BankApp", "SKF_DisConnectDev Key01"};

class SkfProviderTest : public ::testing::Test {
 protected:
  std::string Folder(const std::string& name) const { return keys_.path() + "/" + name; }
  std::string LogText() const { return ReadFile(home_.data_dir() + "/log.txt"); }

 private:
  testing::TempHome home_;  // the application's log file lives in its data folder
  testing::TempDir keys_;
};

// The call log proves the order: open, two exports (a size query then a fill), a full close by the
// second Init before it reopens, then one close by the first UnInit. The second UnInit adds no
// call and still returns 0.
TEST_F(SkfProviderTest, InitOpensTheFirstListedNamesAndClosesThemBeforeOpeningAgain) {
  FakeKey key;
  key.devices = "Key01\0Key02\0\0"s;
  key.applications = "BankApp\0Other\0\0"s;
  key.containers = "Sign1\0Sign2\0\0"s;
  key.sign_certificates = {{"Sign1", "first"}, {"Sign2", "second"}};
  const std::string folder = Folder("key");
  CSKFProvider provider(InstallFakeKey(folder, key));

  ASSERT_EQ(provider.Init("", "", ""), 0u);
  EXPECT_EQ(provider.containerName(), "Sign1");
  std::vector<CertContext> certificates;
  ASSERT_EQ(provider.GetCertList(certificates, true), 0u);
  ASSERT_EQ(certificates.size(), 1u);
  EXPECT_EQ(certificates[0].certificate, "first");
  // The exported context records the library path it came from.
  EXPECT_EQ(certificates[0].libraryPath, folder + "/libskf.so");

  ASSERT_EQ(provider.Init("", "", ""), 0u);
  EXPECT_EQ(provider.UnInit(), 0u);
  EXPECT_EQ(provider.UnInit(), 0u);
  EXPECT_FALSE(provider.isOpen());

  const std::vector<std::string> export_sign = {"SKF_ExportCertificate certs/Sign1.sign",
                                                "SKF_ExportCertificate certs/Sign1.sign"};
  EXPECT_EQ(DriverCalls(folder),
            Concatenate({kOpenFirstNames, export_sign, kCloseAll, kOpenFirstNames, kCloseAll}));
}

// Given names skip every listing call. A false sign flag exports the container's .enc certificate.
TEST_F(SkfProviderTest, NamedDeviceApplicationAndContainerAreOpenedWithoutListing) {
  FakeKey key;
  key.devices = "Key01\0Key02\0\0"s;
  key.applications = "BankApp\0Other\0\0"s;
  key.containers = "Sign1\0Sign2\0\0"s;
  key.encryption_certificates = {{"Sign2", "encryption"}};
  const std::string folder = Folder("key");
  CSKFProvider provider(InstallFakeKey(folder, key));

  ASSERT_EQ(provider.Init("Key02", "Other", "Sign2"), 0u);
  EXPECT_EQ(provider.containerName(), "Sign2");
  std::vector<CertContext> certificates;
  ASSERT_EQ(provider.GetCertList(certificates, false), 0u);
  ASSERT_EQ(certificates.size(), 1u);
  EXPECT_EQ(certificates[0].certificate, "encryption");
  EXPECT_EQ(DriverCalls(folder),
            (std::vector<std::string>{"SKF_ConnectDev Key02", "SKF_OpenApplication Other",
                                      "SKF_OpenContainer Sign2",
                                      "SKF_ExportCertificate certs/Sign2.enc",
                                      "SKF_ExportCertificate certs/Sign2.enc"}));
}

// A failing list does not stop Init: it goes on with an empty name, which the driver rejects with
// kDriverUnknownName. A failing open returns the driver's code. In every case isOpen is false, but
// what was opened stays open until UnInit.
TEST_F(SkfProviderTest, AFailingStepEndsInitWithTheDriverCodeAndKeepsWhatWasOpened) {
  struct Case {
    const char* name;
    std::string devices;
    std::string results;
    std::string sizes;
    ULONG expected;
    std::vector<std::string> closed_later;
  };
  const std::vector<std::string> close_device = {"SKF_DisConnectDev Key01"};
  const std::vector<std::string> close_application = {"SKF_CloseApplication BankApp",
                                                      "SKF_DisConnectDev Key01"};
  const Case cases[] = {
      {"empty device list", "\0"s, "", "", kDriverUnknownName, {}},
      {"device list unreadable", "Key01\0\0"s, "SKF_EnumDev 0x0A000004", "", kDriverUnknownName, {}},
      {"connect fails", "Key01\0\0"s, "SKF_ConnectDev 0x0A000023", "", 0x0A000023, {}},
      {"application list absurd", "Key01\0\0"s, "", "SKF_EnumApplication 0xFFFFFFFF",
       kDriverUnknownName, close_device},
      {"application fails", "Key01\0\0"s, "SKF_OpenApplication 0x0A00002E", "", 0x0A00002E,
       close_device},
      {"container list fails", "Key01\0\0"s, "SKF_EnumContainer 0x0A000002", "",
       kDriverUnknownName, close_application},
      {"container fails", "Key01\0\0"s, "SKF_OpenContainer 0x0A000030", "", 0x0A000030,
       close_application},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKey key;
    key.devices = c.devices;
    key.results = c.results;
    key.sizes = c.sizes;
    // Each case gets its own folder, so it has its own driver copy and calls file.
    const std::string folder = Folder(c.name);
    CSKFProvider provider(InstallFakeKey(folder, key));

    EXPECT_EQ(provider.Init("", "", ""), c.expected);
    EXPECT_FALSE(provider.isOpen());
    // Clears the log so only UnInit's closes are compared.
    ForgetDriverCalls(folder);
    provider.UnInit();
    EXPECT_EQ(DriverCalls(folder), c.closed_later);
  }
}

TEST_F(SkfProviderTest, EmptyDeviceListConnectsWithAnEmptyName) {
  FakeKey key;
  key.devices = "\0"s;
  const std::string folder = Folder("key");
  CSKFProvider provider(InstallFakeKey(folder, key));
  provider.Init("", "", "");
  // The trailing space is the logged empty name.
  EXPECT_EQ(DriverCalls(folder), (std::vector<std::string>{"SKF_EnumDev size", "SKF_EnumDev fill",
                                                           "SKF_ConnectDev "}));
}

// Names are parsed only within the size the driver reported. "reported size cuts the list" fills 3
// bytes and gives {"Key"}. "fill claims more" copies 6 bytes, "Key01\0", and is then told 4096,
// but only the 6 are read.
TEST_F(SkfProviderTest, NameListsAreReadWithinTheReportedSize) {
  struct Case {
    const char* name;
    std::string list;
    std::string results;
    std::string sizes;
    ULONG expected;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"terminated", "Key01\0Key02\0\0"s, "", "", 0, {"Key01", "Key02"}},
      {"final empty name missing", "Key01\0Key02\0"s, "", "", 0, {"Key01", "Key02"}},
      {"last name unterminated", "Key01\0Key02"s, "", "", 0, {"Key01", "Key02"}},
      {"empty list", "\0"s, "", "", 0, {}},
      {"size zero", "", "", "", 0, {}},
      {"reported size cuts the list", "Key01\0\0"s, "", "SKF_EnumDev 3", 0, {"Key"}},
      {"fill claims more than the buffer", "Key01\0Key02\0\0"s, "", "SKF_EnumDev 6 4096", 0,
       {"Key01"}},
      {"absurd size", "Key01\0\0"s, "", "SKF_EnumDev 0xFFFFFFFF", kGeneralFailure, {}},
      {"size query fails", "Key01\0\0"s, "SKF_EnumDev 0x0A000004", "", 0x0A000004, {}},
      {"fill fails", "Key01\0\0"s, "SKF_EnumDev.fill 0x0A000020", "", 0x0A000020, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKey key;
    key.devices = c.list;
    key.results = c.results;
    key.sizes = c.sizes;
    CSKFProvider provider(InstallFakeKey(Folder(c.name), key));
    // The leading "kept" shows that names are appended rather than replacing the vector, and that
    // a failure leaves it untouched.
    std::vector<std::string> names = {"kept"};
    EXPECT_EQ(provider.GetDevNameList(names), c.expected);
    names.erase(names.begin());
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(SkfProviderTest, ALibraryThatCannotBeLoadedFailsEveryCallAndIsRetriedByInit) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"not a shared object", "this is not a library\n"},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Folder(c.name);
    const std::string library = folder + "/libskf.so";
    if (c.file) WriteFile(library, *c.file);

    ::testing::internal::CaptureStdout();
    // The constructor already tries to load the library and prints the error. Init tries again and
    // prints it again.
    CSKFProvider provider(library);
    EXPECT_FALSE(provider.isLoaded());
    EXPECT_EQ(provider.Init("", "", ""), kNotLoaded);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string message = "load lib " + library + " error, ";
    EXPECT_NE(printed.find(message), std::string::npos) << printed;
    // Searching from just past the first match proves the message was printed at least twice.
    EXPECT_NE(printed.find(message, printed.find(message) + 1), std::string::npos) << printed;

    std::vector<std::string> names;
    std::vector<CertContext> certificates;
    skf::Struct_DEVINFO info{};
    EXPECT_EQ(provider.GetDevNameList(names), kGeneralFailure);
    EXPECT_EQ(provider.GetDevInfo(info), kGeneralFailure);
    EXPECT_EQ(provider.GetCertList(certificates, true), kGeneralFailure);
    // UnInit with nothing open returns 0.
    EXPECT_EQ(provider.UnInit(), 0u);

    // Installed later, the driver is picked up by the next Init.
    InstallFakeKey(folder, FakeKey{});
    EXPECT_EQ(provider.Init("", "", ""), 0u);
    EXPECT_TRUE(provider.isOpen());
  }
}

// The probe library loads but has none of the SKF functions, so every call answers kGeneralFailure
// without calling into it.
TEST_F(SkfProviderTest, ALibraryWithoutTheOpenFunctionsOpensNothing) {
  const std::string library = Folder("probe") + "/libprobe.so";
  testing::CopyLibrary(testing::TestKeyProbeLibrary(), library);
  CSKFProvider provider(library);
  ASSERT_TRUE(provider.isLoaded());

  EXPECT_EQ(provider.Init("", "", ""), kGeneralFailure);
  EXPECT_FALSE(provider.isOpen());
  std::vector<std::string> names;
  int not_a_handle = 0;
  EXPECT_EQ(provider.GetDevNameList(names), kGeneralFailure);
  // A pointer that is not a driver handle still gets kGeneralFailure, since there is no function
  // to call.
  EXPECT_EQ(provider.GetAppNameList(&not_a_handle, names), kGeneralFailure);
  EXPECT_EQ(provider.GetContainerNameList(&not_a_handle, names), kGeneralFailure);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(provider.UnInit(), 0u);
}

TEST_F(SkfProviderTest, DeviceSerialIsReadFromItsFieldAlone) {
  struct Case {
    const char* name;
    std::optional<std::string> devinfo;
    std::string serial;
  };
  // Records of 330 and 286 bytes keep the serial at the same field. A serial filling all 32 bytes
  // without a terminator is still read as 32 characters. With no fixture, the zeroed record gives
  // "".
  const Case cases[] = {
      {"standard record", DevInfoRecord("SN-0001"), "SN-0001"},
      {"longer vendor record", DevInfoRecord("WQ1234567890", 330), "WQ1234567890"},
      {"shorter vendor record", DevInfoRecord("HB01", 286), "HB01"},
      {"serial fills its 32 bytes", DevInfoRecord(std::string(32, '9')), std::string(32, '9')},
      {"nothing written", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKey key;
    key.devinfo = c.devinfo;
    CSKFProvider provider(InstallFakeKey(Folder(c.name), key));
    skf::Struct_DEVINFO info{};
    // Before Init no device is connected, so the call fails with kGeneralFailure.
    EXPECT_EQ(provider.GetDevInfo(info), kGeneralFailure);  // not connected yet
    ASSERT_EQ(provider.Init("", "", ""), 0u);
    ASSERT_EQ(provider.GetDevInfo(info), 0u);
    EXPECT_EQ(DeviceSerialNumber(info), c.serial);
  }

  FakeKey failing;
  failing.results = "SKF_GetDevInfo 0x0A000023";
  CSKFProvider provider(InstallFakeKey(Folder("failing"), failing));
  ASSERT_EQ(provider.Init("", "", ""), 0u);
  skf::Struct_DEVINFO info{};
  // The driver's own failure code is passed through unchanged.
  EXPECT_EQ(provider.GetDevInfo(info), 0x0A000023u);
}

TEST_F(SkfProviderTest, CertificateExportKeepsTheBytesTheKeyReportsAndLogsEachStep) {
  struct Case {
    const char* name;
    std::optional<std::string> certificate;
    std::string results;
    std::string sizes;
    ULONG expected;
    std::vector<std::string> exported;
    std::string log;
  };
  // The log gets "Len:<n>" from the size query, then the outcome, with no line ends. An absurd
  // length of 0xFFFFFFFF, logged as 4294967295, is refused before allocation. "claims more" keeps
  // only the 4 bytes first reported. "no certificate" fails the size query and logs nothing.
  const Case cases[] = {
      {"certificate", "CERT\0BYTES"s, "", "", 0, {"CERT\0BYTES"s},
       "SKF_ExportCertificate Len:10SKF_ExportCertificate export sucess"},
      {"length 0", "", "", "", 0, {""},
       "SKF_ExportCertificate Len:0SKF_ExportCertificate export sucess"},
      {"no certificate", std::nullopt, "", "", 0x0A000031, {}, ""},
      {"export fails", "CERT", "SKF_ExportCertificate.fill 0x0A000002", "", 0x0A000002, {},
       "SKF_ExportCertificate Len:4SKF_ExportCertificate export failed"},
      {"absurd length", "CERT", "", "SKF_ExportCertificate 0xFFFFFFFF", kGeneralFailure, {},
       "SKF_ExportCertificate Len:4294967295SKF_ExportCertificate new space Failed:"},
      {"export claims more than the buffer", "CERTIFICATE", "", "SKF_ExportCertificate 4 9999", 0,
       {"CERT"}, "SKF_ExportCertificate Len:4SKF_ExportCertificate export sucess"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;  // a log file of its own
    FakeKey key;
    if (c.certificate) key.sign_certificates = {{"Sign1", *c.certificate}};
    key.results = c.results;
    key.sizes = c.sizes;
    CSKFProvider provider(InstallFakeKey(Folder(c.name), key));
    std::vector<CertContext> certificates;
    // Failing before Init adds nothing to the vector, so the later comparison sees only what the
    // second call exported.
    EXPECT_EQ(provider.GetCertList(certificates, true), kGeneralFailure);  // nothing open yet
    ASSERT_EQ(provider.Init("", "", ""), 0u);

    EXPECT_EQ(provider.GetCertList(certificates, true), c.expected);
    std::vector<std::string> exported;
    for (const CertContext& context : certificates) {
      // Export leaves all three reserved fields empty.
      EXPECT_EQ(context.reserved1 + context.reserved2 + context.reserved3, "");
      exported.push_back(context.certificate);
    }
    EXPECT_EQ(exported, c.exported);
    EXPECT_EQ(ReadFile(home.data_dir() + "/log.txt"), c.log);
  }
}

// Both kinds of disposal close every open provider and empty the registry. Only kReleaseAll also
// unmaps the libraries.
TEST_F(SkfProviderTest, DisposalClosesEveryBindingAndUnloadsOnlyWhenReleasingAll) {
  struct Case {
    const char* name;
    SkfDisposal disposal;
    bool unloaded;
  };
  const Case cases[] = {
      {"release all", SkfDisposal::kReleaseAll, true},
      {"destroy only", SkfDisposal::kDestroyOnly, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> folders;
    std::vector<std::string> libraries;
    for (const char* code : {"ft", "wq"}) {
      folders.push_back(Folder(std::string(c.name) + "/" + code));
      libraries.push_back(InstallFakeKey(folders.back(), FakeKey{}));
      auto provider = std::make_unique<CSKFProvider>(libraries.back());
      ASSERT_EQ(provider->Init("", "", ""), 0u);
      g_skfproviders.emplace(code, std::move(provider));
      // Clears Init's calls so only the closes made by disposal are compared.
      ForgetDriverCalls(folders.back());
    }

    DisposeSkfProviders(c.disposal);
    EXPECT_TRUE(g_skfproviders.empty());
    for (std::size_t i = 0; i < folders.size(); ++i) {
      EXPECT_EQ(DriverCalls(folders[i]), kCloseAll);
      EXPECT_EQ(IsMapped(libraries[i]), !c.unloaded);
    }
  }
}

TEST_F(SkfProviderTest, FreeHandleUnloadsAndTheNextInitLoadsAgain) {
  const std::string library = InstallFakeKey(Folder("key"), FakeKey{});
  CSKFProvider provider(library);
  ASSERT_EQ(provider.Init("", "", ""), 0u);
  provider.UnInit();
  // Called after UnInit, freeHandle unmaps the library. The next Init loads it again and reopens
  // the key.
  provider.freeHandle();
  EXPECT_FALSE(provider.isLoaded());
  EXPECT_FALSE(IsMapped(library));

  EXPECT_EQ(provider.Init("", "", ""), 0u);
  EXPECT_TRUE(provider.isLoaded());
  EXPECT_TRUE(provider.isOpen());
}

}  // namespace
}  // namespace tarnivel
