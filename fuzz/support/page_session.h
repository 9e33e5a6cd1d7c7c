// A view controller over a page host that records what the page is handed, as the window would
// hold it after loading: the target of both bridge channels in the dispatch fuzzers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/view_controller.h"
#include "tests/support/quiet_services.h"
#include "tests/support/recording_page_host.h"

namespace tarnivel::fuzzing {

class PageSession {
 public:
  PageSession();
  ~PageSession();
  PageSession(const PageSession&) = delete;
  PageSession& operator=(const PageSession&) = delete;

  ViewController& controller() { return controller_; }
  // The scripts handed to the page since the last call, which forgets them.
  std::vector<std::string> TakeScripts();

 private:
  testing::RecordingPageHost host_;
  platform::Services services_ = testing::QuietServices();
  ViewController controller_{host_, services_};
};

// Loads a small catalogue, as if fetched at start: items of two types with files present,
// missing and different in the resources folder, installers on hosts that cannot be reached, a
// USB-key item, a named link and an update entry. The dispatch fuzzers' requests then find
// something to check, list and repair. After PrepareProcess.
void LoadSampleCatalogue();

// True when `text` is UTF-8 once its NUL characters are left aside: text the page receives
// unchanged (NUL is a character like any other in a script string or JSON).
bool IsUtf8WithNul(std::string_view text);
// True when `text` is UTF-8 without NUL characters.
bool IsUtf8(std::string_view text);

}  // namespace tarnivel::fuzzing
