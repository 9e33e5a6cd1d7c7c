/*
 * Routes Perform through the main thread, blocking the caller until it has run.
 */
#include "page/page.h"

#include "base/main_thread.h"

namespace tarnivel {

void Page::PerformAndWait(const std::string& script) {
  RunOnMainThreadAndWait([this, &script] { Perform(script); });
}

}  // namespace tarnivel
