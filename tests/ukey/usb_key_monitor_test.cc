// USB key watchers over umockdev's simulated sysfs and uevents (the test runs under
// umockdev-wrapper). Waits are bounded waits for events, never timing assertions.
#include "ukey/usb_key_monitor.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <umockdev.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/glib_handles.h"
#include "base/main_thread.h"
#include "platform/linux/udev_usb_devices.h"
#include "settings/settings_store.h"
#include "tests/catalogue/catalogue_fixtures.h"
#include "tests/support/bridge_session.h"
#include "tests/support/recording_page.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

using Scripts = std::vector<std::string>;

// One simulated machine for the whole program; every test uses USB ids of its own.
UMockdevTestbed* Testbed() {
  // The testbed lives until the program exits, so devices plugged by one test stay visible to
  // later tests.
  static GObjectPtr<UMockdevTestbed> testbed(umockdev_testbed_new());
  return testbed.get();
}

std::string Plug(const std::string& name, unsigned vendor, unsigned product) {
  char vendor_text[8];
  char product_text[8];
  // The ids are written as four lowercase hex digits, so vendor 0x1a01 becomes "1a01".
  std::snprintf(vendor_text, sizeof vendor_text, "%04x", vendor);
  std::snprintf(product_text, sizeof product_text, "%04x", product);
  const GCharPtr syspath(umockdev_testbed_add_device(
      Testbed(), "usb", name.c_str(), nullptr, "idVendor", vendor_text, "idProduct", product_text,
      "product", "Bank key", nullptr, "DEVTYPE", "usb_device", nullptr));
  // An empty path means the device could not be added.
  return syspath != nullptr ? syspath.get() : "";
}

// Runs the main context (watchers hand their page calls to it) until `done`, for at most `limit`.
bool RunMainUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  // g_get_monotonic_time counts microseconds, so the default 20 s limit adds 20,000,000.
  const gint64 deadline = g_get_monotonic_time() + limit.count() * 1000;
  // done is checked before the deadline, so a condition that already holds returns true at once.
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    // This drains every pending source without blocking. The 2 ms sleep after it keeps the loop
    // from spinning.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  return true;
}

class UsbKeyMonitor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BindMainThread();
    ASSERT_NE(Testbed(), nullptr);
    ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper";
  }
  // Stopping every watcher empties g_notifierMap, so the next test starts without watchers.
  void TearDown() override { StopKeyWatchers(); }

  // at throws std::out_of_range when the key id has no watcher.
  USBNotifier& Watcher(const std::string& keyid) { return *g_notifierMap.at(keyid); }
  void RegisterAndWait(const std::string& keyid, const std::string& type) {
    RegisterUkey(watchers_, keyid, type);
    ASSERT_TRUE(RunMainUntil([&] { return Watcher(keyid).isWatching(); }));
  }
  bool HandledAndShown(const std::string& keyid, int devices, size_t scripts) {
    return RunMainUntil([&] {
      // Both thresholds use >=, so the wait ends once enough has happened. The exact counts are
      // checked afterwards.
      return Watcher(keyid).handledDevices() >= devices && page_.ScriptCount() >= scripts;
    });
  }
  std::string StoredKeyType() {
    // The "(none)" marker remains only if GetSetting leaves type unchanged, which tells an unset
    // key type apart from any stored value.
    std::string type = "(none)";
    GetSetting("keytype", type);
    return type;
  }

  testing::TempHome home_;
  testing::RecordingPage page_;
  // Members are built in declaration order, so page_ exists before watchers_ takes it and outlives
  // it on destruction.
  KeyWatchers watchers_{page_, std::make_shared<platform::UdevUsbDevices>()};
};

TEST_F(UsbKeyMonitor, KeyPresentBeforeTheWatcherStartsIsReported) {
  // The device exists before registration, so only the watcher's scan of devices already present
  // can report it.
  Plug("present", 0x1a01, 0x0001);
  RegisterAndWait("0x1A010001", "FT");
  ASSERT_TRUE(HandledAndShown("0x1A010001", 1, 1));
  EXPECT_EQ(page_.TakeScripts(), Scripts{"setkeytype('FT')"});
  EXPECT_EQ(StoredKeyType(), "FT");
  // The key id splits into vendor 0x1a01 and product 0x0001.
  EXPECT_EQ(Watcher("0x1A010001").vid(), 0x1a01);
  EXPECT_EQ(Watcher("0x1A010001").pid(), 0x0001);
}

TEST_F(UsbKeyMonitor, EveryLaterPlugIsReportedAndUnplugNever) {
  RegisterAndWait("0x1A020002", "HT");
  EXPECT_EQ(Watcher("0x1A020002").handledDevices(), 0);
  const std::string first = Plug("later-1", 0x1a02, 0x0002);
  Plug("later-2", 0x1a02, 0x0002);
  // Product 0x0003 does not match, so only two devices count here.
  Plug("someone-else", 0x1a02, 0x0003);
  ASSERT_TRUE(HandledAndShown("0x1A020002", 2, 2));
  // After a remove and a fresh plug the count is 3, not 4, so the removal is not handled as a
  // device.
  umockdev_testbed_uevent(Testbed(), first.c_str(), "remove");
  umockdev_testbed_remove_device(Testbed(), first.c_str());
  Plug("later-3", 0x1a02, 0x0002);
  ASSERT_TRUE(HandledAndShown("0x1A020002", 3, 3));
  EXPECT_EQ(page_.TakeScripts(), Scripts(3, "setkeytype('HT')"));
  EXPECT_EQ(Watcher("0x1A020002").handledDevices(), 3);
}

TEST_F(UsbKeyMonitor, KeyIdListedTwiceHasOneWatcherAndTheLaterType) {
  RegisterAndWait("0x1A030003", "first");
  USBNotifier* watcher = &Watcher("0x1A030003");
  // Registering again keeps the same watcher object and only replaces the type.
  RegisterUkey(watchers_, "0x1A030003", "it's\nlater");
  EXPECT_EQ(&Watcher("0x1A030003"), watcher);
  Plug("twice", 0x1a03, 0x0003);
  ASSERT_TRUE(HandledAndShown("0x1A030003", 1, 1));
  // The quote and the newline are escaped in the script, so it's plus newline plus later becomes
  // it\'s\nlater.
  EXPECT_EQ(page_.TakeScripts(), Scripts{"setkeytype('it\\'s\\nlater')"});
  EXPECT_EQ(StoredKeyType(), "it's\nlater");
}

TEST_F(UsbKeyMonitor, KeyIdsNotInTheCanonicalFormWatchButNeverReport) {
  struct Case {
    std::string keyid;
    unsigned vendor, product;
  };
  const Case cases[] = {
      {"0x1a04000a", 0x1a04, 0x000a},  // lower-case digits
      {"0X1A04000B", 0x1a04, 0x000b},  // upper-case prefix
      {"1A04000C", 0x1a04, 0x000c},    // no prefix
      {"key", 0x0000, 0x0000},         // no digits at all: vendor 0, product 0
  };
  for (const Case& c : cases) {
    RegisterAndWait(c.keyid, "never");
    EXPECT_EQ(Watcher(c.keyid).vid(), c.vendor) << c.keyid;
    EXPECT_EQ(Watcher(c.keyid).pid(), c.product) << c.keyid;
    Plug("odd-" + std::to_string(c.product), c.vendor, c.product);
    // Zero scripts lets the wait end once the device is handled, while still allowing no script to
    // be shown.
    ASSERT_TRUE(HandledAndShown(c.keyid, 1, 0)) << c.keyid;
  }
  EXPECT_TRUE(page_.TakeScripts().empty());
  EXPECT_EQ(StoredKeyType(), "(none)");
}

TEST_F(UsbKeyMonitor, WatchersThatAreLetGoReportNothingMore) {
  RegisterAndWait("0x1A050005", "stopped");
  StopKeyWatchers();
  EXPECT_EQ(g_notifierMap.count("0x1A050005"), 0u);
  Plug("after-stop", 0x1a05, 0x0005);
  // A plug event has nobody left to go to; give it the time a watcher would take.
  RunMainUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(page_.TakeScripts().empty());
  EXPECT_EQ(StoredKeyType(), "(none)");
}

// The whole road: a catalogue with a key item, the page's loadxml prompt, a key already plugged.
TEST_F(UsbKeyMonitor, BridgeShowsTheTypeOfAPluggedKey) {
  Plug("bridge-key", 0x1a06, 0x0006);
  testing::TempDir resources;
  testing::MakeResourcesFolder(resources.path());
  testing::TempDir files;
  testing::WriteFile(files.path() + "/catalogue.txt",
                     testing::SealForTests("<c><item cls=\"key\" name=\"K\" type=\"WQ\" "
                                           "keyid=\"0x1A060006\"/></c>"));
  ASSERT_TRUE(ModifyType("configurl", "file://" + files.path() + "/catalogue.txt"));

  const auto result =
      testing::RunBridge({testing::PromptRequest("loadxml")}, {"--resources", resources.path()});
  const Scripts callbacks = result.Callbacks();
  ASSERT_FALSE(callbacks.empty());
  // Only the last callback is checked, since other callbacks may come before it.
  EXPECT_EQ(callbacks.back(), "setkeytype('WQ')");
  EXPECT_EQ(StoredKeyType(), "WQ");
}

}  // namespace
}  // namespace tarnivel
