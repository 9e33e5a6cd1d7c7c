// A process-wide slot for one installable platform service. Executables install the Linux
// implementation at start; tests install their own. Until then the slot hands out `Fallback`.
// A thread that may still be using the service while the process exits (and its slots are
// destroyed) holds a share of it instead of a reference.
#pragma once

#include <memory>
#include <mutex>

namespace tarnivel::platform {

template <typename Service, typename Fallback>
class ServiceSlot {
 public:
  Service& Get() { return *Share(); }

  std::shared_ptr<Service> Share() {
    std::lock_guard lock(mutex_);
    if (!service_) service_ = std::make_shared<Fallback>();
    return service_;
  }

  void Install(std::unique_ptr<Service> service) {
    std::lock_guard lock(mutex_);
    service_ = std::move(service);
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<Service> service_;
};

}  // namespace tarnivel::platform
