/*
 * Holds the process-wide privileged runner. Until one is installed, the fallback refuses
 * authorisation and fails every run with EPERM without calling `output`.
 */
#include "platform/privileged_runner.h"

#include <cerrno>

#include "platform/service_slot.h"

namespace tarnivel::platform {
namespace {

class NoPrivilegedRunner final : public PrivilegedRunner {
 public:
  bool Authorise() override { return false; }
  int Run(const PrivilegedRun&, const std::function<void(std::string_view)>&) override {
    return EPERM;
  }
};

ServiceSlot<PrivilegedRunner, NoPrivilegedRunner> g_privileged_runner;

}  // namespace

PrivilegedRunner& GetPrivilegedRunner() {
  return g_privileged_runner.Get();
}
void InstallPrivilegedRunner(std::unique_ptr<PrivilegedRunner> runner) {
  g_privileged_runner.Install(std::move(runner));
}

}  // namespace tarnivel::platform
