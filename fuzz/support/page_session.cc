#include "fuzz/support/page_session.h"

#include <glib.h>

namespace tarnivel::fuzzing {

PageSession::PageSession() {
  // The state the load sequence leaves, without its catalogue fetch and privileged runner.
  g_control = &controller_;
  g_wk = &host_;
}

PageSession::~PageSession() {
  if (g_wk == &host_) g_wk = nullptr;
}

std::vector<std::string> PageSession::TakeScripts() {
  std::vector<std::string> scripts = host_.scripts();
  host_.clear();
  return scripts;
}

bool IsUtf8WithNul(std::string_view text) {
  while (!text.empty()) {
    const std::size_t nul = text.find('\0');
    const std::string_view segment = text.substr(0, nul);
    if (!g_utf8_validate(segment.data(), static_cast<gssize>(segment.size()), nullptr)) {
      return false;
    }
    if (nul == std::string_view::npos) break;
    text.remove_prefix(nul + 1);
  }
  return true;
}

bool IsUtf8(std::string_view text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace tarnivel::fuzzing
