#pragma once

#include "platform/desktop.h"

namespace tarnivel::platform {

// Opens through GIO's default-application registry (the desktop's MIME associations).
class GioDesktop final : public Desktop {
 public:
  void OpenUri(const std::string& uri) override;
  void OpenFile(const std::string& path) override;
  void OpenInTextEditor(const std::string& path) override;
};

}  // namespace tarnivel::platform
