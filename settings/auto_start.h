// Starting the assistant at login: XDG autostart entries whose Exec targets its executable.
#pragma once

#include <optional>
#include <string>

namespace tarnivel {

// The per-user autostart folder ($XDG_CONFIG_HOME/autostart).
std::string AutoStartDir();

// Appends one new entry for the assistant's executable (no check for an existing one).
void AutoStart();
// Removes every entry whose Exec targets exactly the assistant's executable.
void deleteAutoStart();

// The Exec value for running `program`, quoted as desktop entries require (before the general
// string escaping that the key file writer adds).
std::string DesktopExecFor(const std::string& program);
// The program an Exec value (after the general unescaping) runs; nothing when it cannot be read.
std::optional<std::string> ProgramOfDesktopExec(const std::string& exec);

namespace script_methods {
// "1" adds a login entry for the assistant; anything else removes its entries.
void setautostart(const std::string& params);
}  // namespace script_methods

}  // namespace tarnivel
