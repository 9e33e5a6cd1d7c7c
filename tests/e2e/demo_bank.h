// The demo bank for end-to-end tests: its loopback server, its sealed catalogue and a scratch
// dpkg root, with the window's own Linux services, and what the tests ask of the real page.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "demo/demo_server.h"
#include "demo/demo_world.h"
#include "tests/shell/gtk/gui_fixture.h"
#include "tests/support/temp_home.h"

namespace tarnivel::testing {

// Slow enough that the missing component's package (2 MiB) arrives in many pieces.
inline constexpr demo::Pace kDemoPace{64 * 1024, 15};
inline constexpr int kRepairTimeoutMs = 60000;

// document.querySelector of the components list's row for `type`.
std::string Row(const std::string& type);
// `text` as a JavaScript string literal.
std::string Quoted(const std::string& text);

class DemoBankTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // The window's own Linux services: installs run dpkg (into the scratch root, unprivileged).
  static platform::Services WindowServices();

  std::string State(PageWindow& page, const std::string& type);
  bool WaitForState(PageWindow& page, const std::string& type, const std::string& state,
                    int timeout_ms = 20000);
  // Waits for the page's first check, started by itself once the catalogue is known.
  bool WaitForCheck(PageWindow& page);
  void Click(PageWindow& page, const std::string& element);
  // Saves the window as <build>/tests/e2e/screenshots/NAME.png once the engine has painted.
  static void Screenshot(PageWindow& page, const std::string& name);

  TempHome home_;
  TempDir folder_;
  std::unique_ptr<demo::DemoServer> server_;
  std::unique_ptr<demo::DemoWorld> world_;
};

}  // namespace tarnivel::testing
