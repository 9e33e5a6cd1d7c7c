// Platform services that do nothing, for tests (and fuzz targets) that drive the controller but
// none of the platform: the desktop opens nothing, every box closes unanswered, privileged runs
// are refused, USB watches never see a device, and the machine has nothing to tell.
#pragma once

#include "platform/services.h"

namespace tarnivel::testing {

platform::Services QuietServices();

}  // namespace tarnivel::testing
