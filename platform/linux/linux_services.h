// The Linux implementations of the platform services.
#pragma once

#include <memory>

#include "platform/services.h"

namespace tarnivel::platform {

// Every service with its Linux implementation; message boxes belong to the front end (the window
// or the headless driver), which hands in its own.
Services LinuxServices(std::shared_ptr<MessageBoxes> message_boxes);

// The machine sources alone.
MachineSources LinuxMachineSources();

}  // namespace tarnivel::platform
