// What both benchmark programs share: the two modes and how each reports.
//   --startup     prints "loaded NS" (CLOCK_REALTIME) when the page has finished loading, exits
//   --roundtrips  prints the page's RESULT JSON when the round trips are done, exits
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace tarnivel::bench {

enum class Mode { kStartup, kRoundTrips };

// Reads the mode from the first argument; false for anything else.
bool ParseMode(const char* argument, Mode& mode);

// Watches `view` for what `mode` reports, prints it and ends the process.
void Watch(WebKitWebView* view, Mode mode);

}  // namespace tarnivel::bench
