// The component check: the catalogue's detection files against this computer, and the page's
// requests that read the catalogue.
#pragma once

#include <optional>
#include <string>

namespace tarnivel {

class Page;
struct KeyWatchers;

// AddCheckitem("...") with the page list of the last catalogue load, "(null)" before any.
std::string AddCheckitemScript();

namespace script_methods {
// set_sys("type","state") for every item of the type: "0" installed, "1" a file missing, "2" a
// file that differs.
void check_sys(Page& page, const std::string& params);
// Loads the catalogue when none is held (then AddCheckitem), and answers check_net("0"/"1").
void loadxml(Page& page);
}  // namespace script_methods

namespace prompt_requests {
// Every item's attributes (setIteminfo), the key items' setkeyinfo calls, and a watcher for each
// key id; "1", or "0" without a catalogue.
std::optional<std::string> loadxml(const KeyWatchers& watchers);
// {"key":flag,"value":"0"/"1"/"2"} for the items carrying `flag`.
std::optional<std::string> check_item(const std::string& flag);
}  // namespace prompt_requests

}  // namespace tarnivel
