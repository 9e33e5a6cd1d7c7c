// Watching for the bank's USB keys by vendor and product id.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/glib_handles.h"
#include "platform/usb_devices.h"

namespace tarnivel {

// Key id in the form the plug handler builds ("0x%04X%04X": vendor id, then product id) to key
// type. Written by the registration on the main thread, read by the watcher threads.
extern std::map<std::string, std::string> g_keyMap;
extern std::mutex g_keyMapLock;

// What a watcher's thread owns. Shared with the thread, so that a watcher that is let go never
// pulls the loop out from under a thread that is still reporting a device.
struct UsbWatcherLoop {
  int64_t pid = 0;
  int64_t vid = 0;
  platform::GMainContextPtr gRunLoop;
  std::shared_ptr<platform::UsbDevices> devices;  // what the watch is set up with
  std::unique_ptr<platform::UsbDeviceWatch> gNotifyPort;  // touched by the watcher thread only
  std::atomic<bool> stop{false};
  std::atomic<bool> watching{false};    // set once the devices present at start are reported
  std::atomic<int> handled_devices{0};  // matching devices seen so far
};

// One watcher per catalogue key id, on a thread of its own with its own GLib main context.
class USBNotifier {
 public:
  USBNotifier();   // init: idle, no ids
  ~USBNotifier();  // stops the watcher's loop and lets its thread go
  USBNotifier(const USBNotifier&) = delete;
  USBNotifier& operator=(const USBNotifier&) = delete;

  void setPid_Vid(int64_t pid, int64_t vid);
  // Starts the watcher thread once; later calls do nothing.
  void getAndRegNotify();

  int64_t pid() const { return _pid; }
  int64_t vid() const { return _vid; }
  // True once the watcher has reported the devices present when it started.
  bool isWatching() const { return loop_ && loop_->watching.load(); }
  // How many matching devices the watcher has handled (reported or not).
  int handledDevices() const { return loop_ ? loop_->handled_devices.load() : 0; }

 private:
  static void doSomething(std::shared_ptr<UsbWatcherLoop> loop);

  int64_t _pid = 0;
  int64_t _vid = 0;
  std::thread m_th;
  std::shared_ptr<UsbWatcherLoop> loop_;
};

// The catalogue's key id text (as the catalogue spells it) to its watcher; entries are never
// removed (main thread only).
extern std::map<std::string, std::shared_ptr<USBNotifier>> g_notifierMap;

// Records `type` under `keyid` and starts one watcher per key id (the catalogue's "keyid" text,
// vendor id in bits 16 to 31 and product id in bits 0 to 15).
void RegisterUkey(const std::string& keyid, const std::string& type);

// The key id a watcher builds for a plugged device: "0x" + vendor id + product id, each as four
// upper-case hexadecimal digits.
std::string CanonicalKeyId(int64_t vid, int64_t pid);

// The plug handler: reports the watched key type to the page and stores it as "keytype".
void DeviceAdded(UsbWatcherLoop& watcher, const std::string& device_name);

}  // namespace tarnivel
