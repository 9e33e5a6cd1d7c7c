// The interface language: "0" Simplified Chinese, "1" Traditional Chinese, "2" English.
#pragma once

#include <string>

namespace tarnivel {

// The language code of this run, settled at start (main thread).
extern std::string g_Lang;

// The user's most preferred language in the form "zh-CN": the first entry of LANGUAGE, else the
// messages locale (LC_ALL, LC_MESSAGES, LANG). Empty for "C", "POSIX" or nothing.
std::string PreferredLanguage();

// The code the stored "0" is replaced by on start: "0" for a "zh-" language naming CN, "1" for
// another "zh-" language, "2" for anything else (no language included).
std::string LanguageCodeFor(const std::string& preferred_language);

// Settles the stored language at start and returns the code to hold for the run: a stored "0" (or
// nothing) is chosen again from the user's language, any other stored value stays.
std::string SettleLanguage();

// Title of the single button of an alert in the given language.
std::string AlertButtonTitle(const std::string& language_code);

}  // namespace tarnivel
