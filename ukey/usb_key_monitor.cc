#include "ukey/usb_key_monitor.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "base/main_thread.h"
#include "page/page.h"
#include "page/page_call.h"
#include "settings/settings_store.h"

namespace tarnivel {

// The key table is declared before the registry so that it outlives the watchers at exit.
std::map<std::string, std::string> g_keyMap;
std::mutex g_keyMapLock;
std::map<std::string, std::shared_ptr<USBNotifier>> g_notifierMap;

namespace {

std::optional<std::string> KeyTypeOf(const std::string& keyid) {
  std::lock_guard lock(g_keyMapLock);
  const auto found = g_keyMap.find(keyid);
  if (found == g_keyMap.end()) return std::nullopt;
  return found->second;
}

// Has the main thread show `script` in the page, unless the watcher is being let go by then.
void PerformInPage(UsbWatcherLoop& watcher, const std::string& script) {
  RunOnMainThreadAndWait([&watcher, &script] {
    if (!watcher.stop) watcher.page->Perform(script);
  });
}

}  // namespace

std::string CanonicalKeyId(int64_t vid, int64_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X%04X", static_cast<unsigned>(vid & 0xFFFF),
                static_cast<unsigned>(pid & 0xFFFF));
  return text;
}

void DeviceAdded(UsbWatcherLoop& watcher, const std::string& device_name) {
  // A watcher that is being let go (the process may be exiting) reports nothing more.
  if (watcher.stop) return;
  std::printf("Device added.\n");
  std::fflush(stdout);
  std::fprintf(stderr, "deviceName: %s\n", device_name.c_str());

  // The device's own ids are not read: this watcher only sees devices that matched its ids.
  if (std::optional<std::string> type = KeyTypeOf(CanonicalKeyId(watcher.vid, watcher.pid))) {
    PerformInPage(watcher, PageCall("setkeytype").Quoted(*type).Script());
    ModifyType("keytype", *type);
  }
  ++watcher.handled_devices;
}

USBNotifier::USBNotifier(const KeyWatchers& watchers) : watchers_(watchers) {}

USBNotifier::~USBNotifier() {
  if (m_th.joinable()) {
    loop_->stop = true;
    g_main_context_wakeup(loop_->gRunLoop.get());
    if (IsMainThread()) IterateMainContextUntil([this] { return loop_->ended.load(); });
    m_th.join();
  }
  g_message("****************\r\n**************\r\n");
}

void USBNotifier::setPid_Vid(int64_t pid, int64_t vid) {
  _pid = pid;
  _vid = vid;
}

void USBNotifier::getAndRegNotify() {
  if (m_th.joinable()) return;
  loop_ = std::make_unique<UsbWatcherLoop>();
  loop_->pid = _pid;
  loop_->vid = _vid;
  loop_->gRunLoop.reset(g_main_context_new());
  loop_->page = &watchers_.page;
  loop_->devices = watchers_.devices;
  // Until the devices present at start are reported, a headless run has work under way.
  PendingWork::Begin();
  try {
    m_th = std::thread(&USBNotifier::doSomething, loop_.get());
  } catch (const std::system_error&) {
    PendingWork::End();
  }
}

void USBNotifier::doSomething(UsbWatcherLoop* loop) {
  GMainContext* context = loop->gRunLoop.get();
  g_main_context_push_thread_default(context);
  const auto vendor = static_cast<uint16_t>(loop->vid & 0xFFFF);
  const auto product = static_cast<uint16_t>(loop->pid & 0xFFFF);
  UsbWatcherLoop& watcher = *loop;
  loop->gNotifyPort = loop->devices->Watch(
      context, vendor, product,
      [&watcher](const std::string& device_name) { DeviceAdded(watcher, device_name); });
  loop->watching = true;
  PendingWork::End();
  if (!loop->gNotifyPort) {
    std::fprintf(stderr, "IOServiceMatching returned NULL.\n");
  } else {
    while (!loop->stop) g_main_context_iteration(context, TRUE);
    loop->gNotifyPort.reset();
  }
  g_main_context_pop_thread_default(context);
  loop->ended = true;
}

void RegisterUkey(const KeyWatchers& watchers, const std::string& keyid, const std::string& type) {
  {
    std::lock_guard lock(g_keyMapLock);
    g_keyMap[keyid] = type;
  }
  if (g_notifierMap.count(keyid) != 0) return;
  const unsigned long value = std::strtoul(keyid.c_str(), nullptr, 16);
  auto notifier = std::make_shared<USBNotifier>(watchers);
  g_notifierMap.emplace(keyid, notifier);
  notifier->setPid_Vid(static_cast<int64_t>(value & 0xFFFF),
                       static_cast<int64_t>((value >> 16) & 0xFFFF));
  notifier->getAndRegNotify();
}

void StopKeyWatchers() {
  // Moved out first: a watcher's last page call may still run while it is being let go.
  std::map<std::string, std::shared_ptr<USBNotifier>> watchers = std::move(g_notifierMap);
  g_notifierMap.clear();
  watchers.clear();
}

}  // namespace tarnivel
