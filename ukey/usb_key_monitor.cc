#include "ukey/usb_key_monitor.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "local/settings_store.h"
#include "platform/main_thread.h"
#include "shell/page_callback.h"
#include "shell/view_controller.h"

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

// Runs the script in the page of the window's controller; dropped while there is none. The
// controller is looked up on the main thread each time, since it may go before the watchers do.
void PerformInPage(const std::string& script) {
  platform::RunOnMainThreadAndWait([&script] {
    if (ViewController* vc = g_control) vc->_perform(script);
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
    PerformInPage(FormatPageCallback("setkeytype('%@')", {EscapeForScriptString(*type)}));
    ModifyType("keytype", *type);
  }
  ++watcher.handled_devices;
}

USBNotifier::USBNotifier() = default;

USBNotifier::~USBNotifier() {
  if (loop_) {
    loop_->stop = true;
    if (loop_->gRunLoop) g_main_context_wakeup(loop_->gRunLoop.get());
  }
  // The thread may be waiting for the main thread (which may be the one letting us go): it is
  // not joined but left to end on its own, holding what it uses.
  if (m_th.joinable()) m_th.detach();
  g_message("****************\r\n**************\r\n");
}

void USBNotifier::setPid_Vid(int64_t pid, int64_t vid) {
  _pid = pid;
  _vid = vid;
}

void USBNotifier::getAndRegNotify() {
  if (m_th.joinable()) return;
  loop_ = std::make_shared<UsbWatcherLoop>();
  loop_->pid = _pid;
  loop_->vid = _vid;
  loop_->gRunLoop.reset(g_main_context_new());
  loop_->devices = platform::ShareUsbDevices();
  // Until the devices present at start are reported, a headless run has work under way.
  platform::PendingWork::Begin();
  try {
    m_th = std::thread(&USBNotifier::doSomething, loop_);
  } catch (const std::system_error&) {
    platform::PendingWork::End();
  }
}

void USBNotifier::doSomething(std::shared_ptr<UsbWatcherLoop> loop) {
  GMainContext* context = loop->gRunLoop.get();
  g_main_context_push_thread_default(context);
  const auto vendor = static_cast<uint16_t>(loop->vid & 0xFFFF);
  const auto product = static_cast<uint16_t>(loop->pid & 0xFFFF);
  UsbWatcherLoop& watcher = *loop;
  loop->gNotifyPort = loop->devices->Watch(
      context, vendor, product,
      [&watcher](const std::string& device_name) { DeviceAdded(watcher, device_name); });
  loop->watching = true;
  platform::PendingWork::End();
  if (!loop->gNotifyPort) {
    std::fprintf(stderr, "IOServiceMatching returned NULL.\n");
  } else {
    while (!loop->stop) g_main_context_iteration(context, TRUE);
    loop->gNotifyPort.reset();
  }
  g_main_context_pop_thread_default(context);
}

void RegisterUkey(const std::string& keyid, const std::string& type) {
  {
    std::lock_guard lock(g_keyMapLock);
    g_keyMap[keyid] = type;
  }
  if (g_notifierMap.count(keyid) != 0) return;
  const unsigned long value = std::strtoul(keyid.c_str(), nullptr, 16);
  auto notifier = std::make_shared<USBNotifier>();
  g_notifierMap.emplace(keyid, notifier);
  notifier->setPid_Vid(static_cast<int64_t>(value & 0xFFFF),
                       static_cast<int64_t>((value >> 16) & 0xFFFF));
  notifier->getAndRegNotify();
}

}  // namespace tarnivel
