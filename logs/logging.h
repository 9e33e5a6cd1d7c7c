// The application's log file (raw bytes, writers add their own line ends) and the string helper.
#pragma once

#include <optional>
#include <string>

namespace tarnivel {

namespace platform {
class Desktop;
}

// log.txt in the per-user data folder.
std::string ApplicationLogPath();

// Appends `entry` unchanged; an entry that cannot be written is lost.
void Log_Write(const std::string& entry);
// The same for the SKF driver binding; returns the status of closing the file (0 also when the
// file could not be opened).
int Log_Write_SKF(const std::string& entry);

// Replaces every occurrence of `pattern` (never empty), searching on after each replacement.
std::string& replace_all_distinct(std::string& text, const std::string& pattern,
                                  const std::string& replacement);

// The page's own log file in the Documents folder.
std::string PageLogPath();
// The folder whose "sh" files getjslog collects.
std::string ScriptLogFolder();

// The page's requests served by the logs.
namespace script_methods {
// Replaces the page's log file with `params` and opens it in the user's text editor.
void log(platform::Desktop& desktop, const std::string& params);
}  // namespace script_methods

namespace prompt_requests {
// The "sh" files of the script log folder, joined in a sorted walk, as Base64; no value when none
// could be read.
std::optional<std::string> getjslog();
}  // namespace prompt_requests

}  // namespace tarnivel
