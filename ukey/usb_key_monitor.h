// Watching for the bank's USB keys by vendor and product id.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/glib_handles.h"
#include "platform/usb_devices.h"

namespace tarnivel {

class Page;

// What key watchers need: the page that hears of plugged keys, and the USB service they watch
// with. The page must outlive the watchers (StopKeyWatchers ends them).
struct KeyWatchers {
  Page& page;
  std::shared_ptr<platform::UsbDevices> devices;
};

// Key id in the form the plug handler builds ("0x%04X%04X": vendor id, then product id) to key
// type. Written by the registration on the main thread, read by the watcher threads.
extern std::map<std::string, std::string> g_keyMap;
extern std::mutex g_keyMapLock;

// What a watcher's thread works with; the watcher owns it and outlives the thread.
struct UsbWatcherLoop {
  int64_t pid = 0;
  int64_t vid = 0;
  Page* page = nullptr;
  GMainContextPtr gRunLoop;
  std::shared_ptr<platform::UsbDevices> devices;          // what the watch is set up with
  std::unique_ptr<platform::UsbDeviceWatch> gNotifyPort;  // touched by the watcher thread only
  std::atomic<bool> stop{false};
  std::atomic<bool> watching{false};    // set once the devices present at start are reported
  std::atomic<bool> ended{false};       // set as the thread's last step
  std::atomic<int> handled_devices{0};  // matching devices seen so far
};

// One watcher per catalogue key id, on a thread of its own with its own GLib main context. The
// thread lives as long as the watcher: letting the watcher go stops and joins it.
class USBNotifier {
 public:
  explicit USBNotifier(const KeyWatchers& watchers);  // init: idle, no ids
  // Stops the watcher's loop and waits for its thread. Called on the main thread, which keeps
  // turning meanwhile: the thread may be waiting for it to show a plugged key.
  ~USBNotifier();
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
  static void doSomething(UsbWatcherLoop* loop);

  int64_t _pid = 0;
  int64_t _vid = 0;
  KeyWatchers watchers_;
  std::unique_ptr<UsbWatcherLoop> loop_;
  std::thread m_th;
};

// The catalogue's key id text (as the catalogue spells it) to its watcher; entries are never
// removed (main thread only).
extern std::map<std::string, std::shared_ptr<USBNotifier>> g_notifierMap;

// Records `type` under `keyid` and starts one watcher per key id (the catalogue's "keyid" text,
// vendor id in bits 16 to 31 and product id in bits 0 to 15).
void RegisterUkey(const KeyWatchers& watchers, const std::string& keyid, const std::string& type);

// Ends every watcher (main thread); their key types stay recorded.
void StopKeyWatchers();

// The key id a watcher builds for a plugged device: "0x" + vendor id + product id, each as four
// upper-case hexadecimal digits.
std::string CanonicalKeyId(int64_t vid, int64_t pid);

// The plug handler: reports the watched key type to the page and stores it as "keytype".
void DeviceAdded(UsbWatcherLoop& watcher, const std::string& device_name);

}  // namespace tarnivel
