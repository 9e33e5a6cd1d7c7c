// The interface language chosen at start from the user's environment, as tarnivel-bridge (which
// runs the window's load sequence) settles it.
#include <gtest/gtest.h>

#include <glib.h>

#include <optional>
#include <string>

#include "settings/language.h"
#include "settings/settings_store.h"
#include "tests/support/bridge_session.h"
#include "tests/support/temp_home.h"

namespace tarnivel::testing {
namespace {

// An absent field and an empty string are separate cases in the tables below.
struct Environment {
  std::optional<std::string> language, lc_all, lc_messages, lang;
};

// All four variables are handed to the home on every call, whether set or not.
void Apply(TempHome& home, const Environment& env) {
  home.SetEnv("LANGUAGE", env.language);
  home.SetEnv("LC_ALL", env.lc_all);
  home.SetEnv("LC_MESSAGES", env.lc_messages);
  home.SetEnv("LANG", env.lang);
}

// The preferred tag turns '_' into '-' and drops the encoding (".UTF-8") and the modifier
// ("@pinyin"). "C", "POSIX" and "C.UTF-8" give an empty tag. The first entry of LANGUAGE wins,
// then LC_ALL, LC_MESSAGES and LANG, and an empty variable passes to the next one.
TEST(PreferredLanguage, ReadsTheFirstLanguageOrTheMessagesLocale) {
  const struct {
    Environment env;
    const char* preferred;
    const char* code;
  } cases[] = {
      {{.lang = "zh_CN.UTF-8"}, "zh-CN", "0"},
      {{.lang = "zh_TW"}, "zh-TW", "1"},
      {{.lang = "zh_HK.UTF-8"}, "zh-HK", "1"},
      {{.lang = "zh_SG.UTF-8@pinyin"}, "zh-SG", "1"},
      {{.lang = "zh"}, "zh", "2"},
      {{.lang = "en_US.UTF-8"}, "en-US", "2"},
      {{.lang = "C"}, "", "2"},
      {{.lang = "POSIX"}, "", "2"},
      {{.lang = "C.UTF-8"}, "", "2"},
      {{}, "", "2"},
      {{.lang = "en_CN.UTF-8"}, "en-CN", "2"},  // "CN" without "zh-" in front
      {{.language = "zh_TW:zh_CN", .lang = "en_US.UTF-8"}, "zh-TW", "1"},
      {{.language = "", .lc_all = "zh_CN.UTF-8", .lang = "en_US.UTF-8"}, "zh-CN", "0"},
      {{.lc_all = "", .lc_messages = "zh_TW.UTF-8", .lang = "en_US.UTF-8"}, "zh-TW", "1"},
      // LC_ALL overrides everything below it, even when it names no language.
      {{.lc_all = "C", .lc_messages = "zh_CN.UTF-8"}, "", "2"},
  };
  // Every case gets a fresh home, so nothing set for one case reaches the next.
  for (const auto& c : cases) {
    TempHome home;
    Apply(home, c.env);
    EXPECT_EQ(PreferredLanguage(), c.preferred) << c.preferred;
    EXPECT_EQ(LanguageCodeFor(PreferredLanguage()), c.code) << c.preferred;
  }
}

// A missing or empty stored "lang" is settled from the environment. A stored "0" is settled again
// the same way, so "0" under en_US becomes "2". Any other stored text, even "x", is answered
// unchanged.
TEST(LanguageAtStart, AStoredZeroIsChosenAgainAndAnythingElseStays) {
  const struct {
    std::optional<std::string> stored;
    Environment env;
    const char* settled;
  } cases[] = {
      {std::nullopt, {.lang = "zh_CN.UTF-8"}, "0"}, {std::nullopt, {.lang = "zh_TW.UTF-8"}, "1"},
      {std::nullopt, {.lang = "en_GB.UTF-8"}, "2"}, {std::nullopt, {}, "2"},
      {"", {.lang = "zh_HK.UTF-8"}, "1"},           {"0", {.lang = "en_US.UTF-8"}, "2"},
      {"2", {.lang = "zh_CN.UTF-8"}, "2"},          {"1", {.lang = "en_US.UTF-8"}, "1"},
      {"x", {.lang = "zh_CN.UTF-8"}, "x"},
  };
  TempDir resources;
  WriteFile(resources.path() + "/resource/index.html", "<!DOCTYPE html>");
  for (const auto& c : cases) {
    TempHome home;
    if (c.stored) {
      // The stored value is written into this case's home before its environment is applied.
      ASSERT_TRUE(ModifyType("lang", *c.stored));
    }
    Apply(home, c.env);
    // One load_setting prompt without a default returns the value the start-up sequence settled
    // on.
    BridgeResult result =
        RunBridge({PromptRequest("load_setting", "lang")}, {"--resources", resources.path()});
    ASSERT_EQ(result.exit_status, 0) << result.diagnostics;
    ASSERT_EQ(result.Answers().size(), 1u);
    EXPECT_EQ(result.Answers()[0], Json::Value(c.settled))
        << "stored " << c.stored.value_or("(none)") << ", LANG " << c.env.lang.value_or("");
  }
}

// The environment asks for English, but with the database unusable the answer is the "0" carried
// as the default in the request.
TEST(LanguageAtStart, AnUnreadableSettingsStoreLeavesSimplifiedChinese) {
  TempHome home;
  home.SetEnv("LANG", "en_US.UTF-8");
  // A folder where the database file should be: nothing can be opened, read or written.
  ASSERT_EQ(g_mkdir_with_parents(SettingsDatabasePath().c_str(), 0700), 0);
  TempDir resources;
  WriteFile(resources.path() + "/resource/index.html", "<!DOCTYPE html>");
  BridgeResult result =
      RunBridge({PromptRequest("load_setting", "lang%0")}, {"--resources", resources.path()});
  ASSERT_EQ(result.Answers().size(), 1u);
  EXPECT_EQ(result.Answers()[0], Json::Value("0"));
}

TEST(AlertButtonTitle, FollowsTheLanguageCode) {
  // Only the exact codes "0" and "1" get their own Chinese titles. Any other text, including "0 "
  // with a trailing space and "zh", falls back to "OK".
  EXPECT_EQ(AlertButtonTitle("0"), "确定");
  EXPECT_EQ(AlertButtonTitle("1"), "確定");
  for (const char* other : {"2", "", "3", "0 ", "zh"}) EXPECT_EQ(AlertButtonTitle(other), "OK");
}

}  // namespace
}  // namespace tarnivel::testing
