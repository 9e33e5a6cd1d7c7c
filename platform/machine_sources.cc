// Slots of the machine sources. Without an installed source the identifiers come out empty
// rather than from some guessed fallback; only the clock has an obvious one.
#include "platform/machine_sources.h"

#include <ctime>

#include "platform/service_slot.h"

namespace tarnivel::platform {
namespace {

class NoInterfaces final : public InterfaceList {
 public:
  std::vector<InterfaceAddress> Read() override { return {}; }
};

class NoDisks final : public DiskSerials {
 public:
  std::vector<std::string> WholeDisks() override { return {}; }
  // Never calls `visit`, as for an unknown disk.
  void WalkUp(const std::string&, const std::function<bool(const DeviceSerial&)>&) override {}
};

class NoMachineSerial final : public MachineSerialSource {
 public:
  std::string Read() override { return {}; }
};

class NoHostNames final : public HostNames {
 public:
  std::string PrettyHostName() override { return {}; }
  std::string HostName() override { return {}; }
};

class SystemClock final : public Clock {
 public:
  // std::time yields whole seconds; its failure value (time_t)-1 comes through as -1.
  int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)); }
};

// Each slot makes its fallback only on the first Get or Share, so a source installed before any
// use means the fallback is never built.
ServiceSlot<InterfaceList, NoInterfaces> g_interface_list;
ServiceSlot<DiskSerials, NoDisks> g_disk_serials;
ServiceSlot<MachineSerialSource, NoMachineSerial> g_machine_serial;
ServiceSlot<HostNames, NoHostNames> g_host_names;
ServiceSlot<Clock, SystemClock> g_clock;

}  // namespace

// Returns the empty-list fallback until InstallInterfaceList has run.
InterfaceList& GetInterfaceList() {
  return g_interface_list.Get();
}
// Replaces whatever the slot held, fallback included; later Get calls return the new source.
void InstallInterfaceList(std::unique_ptr<InterfaceList> source) {
  g_interface_list.Install(std::move(source));
}

DiskSerials& GetDiskSerials() {
  return g_disk_serials.Get();
}
void InstallDiskSerials(std::unique_ptr<DiskSerials> source) {
  g_disk_serials.Install(std::move(source));
}

MachineSerialSource& GetMachineSerialSource() {
  return g_machine_serial.Get();
}
void InstallMachineSerialSource(std::unique_ptr<MachineSerialSource> source) {
  g_machine_serial.Install(std::move(source));
}

HostNames& GetHostNames() {
  return g_host_names.Get();
}
void InstallHostNames(std::unique_ptr<HostNames> source) {
  g_host_names.Install(std::move(source));
}

// Unlike the other sources, the clock's fallback gives real values: the system time.
Clock& GetClock() {
  return g_clock.Get();
}
void InstallClock(std::unique_ptr<Clock> clock) {
  g_clock.Install(std::move(clock));
}

}  // namespace tarnivel::platform
