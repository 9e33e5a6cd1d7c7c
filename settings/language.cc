/*
 * Works out the interface language code. SettleLanguage treats a stored "0" as unset and stores a
 * code derived from LANGUAGE, or else from LC_ALL, LC_MESSAGES or LANG. Because detection may
 * itself yield "0", detection runs again whenever "0" is stored.
 */
#include "settings/language.h"

#include <cstdlib>

#include "settings/settings_store.h"

namespace tarnivel {

std::string g_Lang = "0";

namespace {

std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// "zh_CN.UTF-8@variant" -> "zh-CN"; "C" and "POSIX" are no language.
std::string LocaleToLanguageTag(std::string locale) {
  if (auto cut = locale.find_first_of(".@"); cut != std::string::npos) locale.resize(cut);
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  for (char& c : locale) {
    if (c == '_') c = '-';
  }
  return locale;
}

}  // namespace

std::string PreferredLanguage() {
  // LANGUAGE is a priority list ("zh_TW:zh:en"); its first entry is the most preferred.
  std::string language_list = EnvValue("LANGUAGE");
  // An unset or empty LANGUAGE gives "", which falls through to the other variables.
  std::string first = LocaleToLanguageTag(language_list.substr(0, language_list.find(':')));
  if (!first.empty()) return first;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string locale = EnvValue(name);
    // The first variable that is set decides, even when it is "C" and so gives no language.
    if (!locale.empty()) return LocaleToLanguageTag(locale);
  }
  return {};
}

std::string LanguageCodeFor(const std::string& preferred_language) {
  if (preferred_language.rfind("zh-", 0) == 0) {
    // "zh-CN" gives "0", "zh-TW" gives "1", and "zh" alone or "en-US" gives "2".
    return preferred_language.find("CN") != std::string::npos ? "0" : "1";
  }
  return "2";
}

std::string SettleLanguage() {
  std::string stored = "0";
  GetSetting("lang", stored);
  if (stored == "0") ModifyType("lang", LanguageCodeFor(PreferredLanguage()));
  std::string language = "0";
  GetSetting("lang", language);
  return language;
}

std::string AlertButtonTitle(const std::string& language_code) {
  if (language_code == "0") return "确定";
  if (language_code == "1") return "確定";
  return "OK";
}

}  // namespace tarnivel
