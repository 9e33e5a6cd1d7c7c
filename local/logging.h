// The application's log file (raw bytes, writers add their own line ends) and the string helper.
#pragma once

#include <string>

namespace tarnivel {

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

}  // namespace tarnivel
