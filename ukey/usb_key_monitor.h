// Watching for the bank's USB keys by vendor and product id.
#pragma once

#include <string>

namespace tarnivel {

// Records `type` under `keyid` and starts one watcher per key id (the catalogue's "keyid" text,
// vendor id in bits 16 to 31 and product id in bits 0 to 15).
void RegisterUkey(const std::string& keyid, const std::string& type);

}  // namespace tarnivel
