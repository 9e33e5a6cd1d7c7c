// The process around a fuzz target that runs the assistant's own request handling: it must be
// repeatable input by input and must never reach the network, the real home or a vendor's driver.
#pragma once

#include <memory>

namespace tarnivel::testing {
class TempHome;
}

namespace tarnivel::fuzzing {

// Once, from LLVMFuzzerInitialize: a fixed time zone with daylight saving, no network, this
// thread as the main thread, no SKF drivers, and an empty resources folder.
void PrepareProcess();

// A fresh temporary home (HOME and the XDG folders) for one input, removed with everything the
// input wrote when the object goes, so that no input sees what an earlier one stored.
class FreshHome {
 public:
  FreshHome();
  ~FreshHome();
  FreshHome(const FreshHome&) = delete;
  FreshHome& operator=(const FreshHome&) = delete;

 private:
  std::unique_ptr<testing::TempHome> home_;
};

// Runs what the input left on the main context (completions, page callbacks of other threads)
// until no pending work remains, for at most a few seconds.
void FinishPendingWork();

}  // namespace tarnivel::fuzzing
