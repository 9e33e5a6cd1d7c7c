// What the demo tells its user, kept apart from the window's own diagnostics: once those are
// sent to a log file, the demo's lines still reach the terminal.
#pragma once

#include <string>

namespace tarnivel::demo {

// A line for the user (standard output as it was at the start).
void Say(const std::string& line);
// A line about a failure (standard error as it was at the start).
void Complain(const std::string& line);

// From now on, everything else this process writes to standard output and standard error goes
// to `log_path`; false (and nothing changed) when the file cannot be opened.
bool SendDiagnosticsTo(const std::string& log_path);

}  // namespace tarnivel::demo
