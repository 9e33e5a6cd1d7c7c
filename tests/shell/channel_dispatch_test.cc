// Dispatch of both bridge channels, in process, over a page host that records what it is handed.
#include <gtest/gtest.h>
#include <json/reader.h>

#include "probes/system_probes.h"
#include "shell/prompt_channel.h"
#include "shell/script_message_channel.h"
#include "shell/view_controller.h"
#include "tests/support/quiet_services.h"
#include "tests/support/recording_page_host.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

// A parse failure is recorded as a test failure and does not stop the test.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) << text;
  return value;
}

class ChannelDispatch : public ::testing::Test {
 protected:
  // The host is cleared first, so the result holds only the scripts this one message produced.
  std::vector<std::string> Post(const std::string& body_json,
                                const std::string& handler = "JKEventHandler") {
    host_.clear();
    controller_.userContentController_didReceiveScriptMessage(handler, ParseJson(body_json));
    return host_.scripts();
  }

  std::optional<std::string> Prompt(const std::optional<std::string>& prompt,
                                    const std::optional<std::string>& default_text) {
    // Every prompt must call its completion exactly once. std::nullopt and an empty string count
    // as different answers.
    int answers = 0;
    std::optional<std::string> answer;
    controller_.webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
        prompt, default_text, [&](const std::optional<std::string>& reply) {
          ++answers;
          answer = reply;
        });
    EXPECT_EQ(answers, 1);
    return answer;
  }

  testing::TempHome home_;
  testing::RecordingPageHost host_;
  platform::Services services_ = testing::QuietServices();
  // Members are built in declaration order, so the controller is given a host and services that
  // already exist.
  ViewController controller_{host_, services_};
};

// Only a body that is an object with a string methodName can dispatch. The match is exact, with no
// case folding or trimming. Unknown names, "lisener_key", non-string names and non-object bodies
// produce no script.
TEST_F(ChannelDispatch, MethodNamesMatchExactly) {
  const std::string check_macos = "check_macos(\"" + GetMacos() + "\")";
  const struct {
    const char* body;
    std::vector<std::string> expected;
  } cases[] = {
      {R"({"methodName":"getmacos"})", {check_macos}},
      {R"({"methodName":"GETMACOS"})", {}},
      {R"({"methodName":"getmacos "})", {}},
      {R"({"methodName":" getmacos"})", {}},
      {R"({"methodName":"lisener_key"})", {}},
      {R"({"methodName":"no_such_method"})", {}},
      {R"({"methodName":""})", {}},
      {R"({"methodName":7})", {}},
      {R"({"methodName":null})", {}},
      {R"({"params":"getmacos"})", {}},
      {R"(["getmacos"])", {}},
      {R"("getmacos")", {}},
      {R"(null)", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Post(c.body), c.expected) << c.body;
}

TEST_F(ChannelDispatch, OtherHandlerNamesAreIgnored) {
  // Only the exact handler name "JKEventHandler" is served. A lower-case first letter or a
  // trailing space gets nothing.
  for (const char* handler : {"jkEventHandler", "JKEventHandler ", "", "Other"}) {
    EXPECT_TRUE(Post(R"({"methodName":"getmacos"})", handler).empty()) << handler;
  }
}

// params and params1 read as empty unless they are JSON strings. params1_or_zero gives "0" only
// when params1 is missing or null. An empty string or any other type gives "", so {"params1":true}
// yields "".
TEST(ScriptMessageParamsTest, MissingNullAndNonTextParameters) {
  const struct {
    const char* body;
    const char* params;
    const char* params1;
    const char* tag;
  } cases[] = {
      {R"({"params":"a","params1":"b"})", "a", "b", "b"},
      {R"({})", "", "", "0"},
      {R"({"params":null,"params1":null})", "", "", "0"},
      {R"({"params":1,"params1":true})", "", "", ""},
      {R"({"params":" 1","params1":""})", " 1", "", ""},
      {R"({"params":{"x":1},"params1":["0"]})", "", "", ""},
  };
  for (const auto& c : cases) {
    const Json::Value body = ParseJson(c.body);
    ScriptMessageParams params(body);
    EXPECT_EQ(params.params(), c.params) << c.body;
    EXPECT_EQ(params.params1(), c.params1) << c.body;
    EXPECT_EQ(params.params1_or_zero(), c.tag) << c.body;
  }
}

// The two messages are posted back to back, and their scripts arrive in the same order.
// rfind(prefix, 0) == 0 checks that each script starts with the expected call.
TEST_F(ChannelDispatch, CallbacksOfTwoMessagesKeepTheirOrder) {
  Post(R"({"methodName":"save_setting","params":"k","params1":"v1"})");
  host_.clear();
  controller_.userContentController_didReceiveScriptMessage(
      "JKEventHandler", ParseJson(R"({"methodName":"load_settings"})"));
  controller_.userContentController_didReceiveScriptMessage(
      "JKEventHandler", ParseJson(R"({"methodName":"getmacos"})"));
  const std::vector<std::string> scripts = host_.scripts();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].rfind("UpdateSettings_Now({", 0), 0u) << scripts[0];
  EXPECT_EQ(scripts[1].rfind("check_macos(", 0), 0u) << scripts[1];
}

// A save without params1 stores empty text, which load_setting then treats as unset and answers
// with the default.
TEST_F(ChannelDispatch, SaveSettingWithoutValueStoresEmptyText) {
  Post(R"({"methodName":"save_setting","params":"k","params1":"v"})");
  Post(R"({"methodName":"save_setting","params":"k"})");
  EXPECT_EQ(Prompt("load_setting", "k%default"), "default");
}

// Every '%' splits, and neighbouring ones are not merged: "a%%" gives "a", "" and "". A missing
// text splits like an empty one, into a single empty part.
TEST(PromptArgumentsTest, SplitsAtEveryPercent) {
  const struct {
    std::optional<std::string> text;
    std::vector<std::string> parts;
  } cases[] = {
      {std::nullopt, {""}},       {"", {""}},
      {"lang", {"lang"}},         {"lang%0", {"lang", "0"}},
      {"a%b%c", {"a", "b", "c"}}, {"%", {"", ""}},
      {"a%%", {"a", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitPromptArguments(c.text), c.parts);
}

// Known prompts answer text. "LOADXML", unknown names, a missing prompt and "getmacos " with a
// trailing space answer std::nullopt. GetUserAgent with no page host answers "".
TEST_F(ChannelDispatch, PromptsAnswerExactlyOnce) {
  EXPECT_EQ(Prompt("getmacos", std::nullopt), GetMacos());
  EXPECT_EQ(Prompt("GetUserAgent", std::nullopt), "");
  EXPECT_EQ(Prompt("LOADXML", std::nullopt), std::nullopt);
  EXPECT_EQ(Prompt("no_such_prompt", "x%y"), std::nullopt);
  EXPECT_EQ(Prompt(std::nullopt, "x"), std::nullopt);
  EXPECT_EQ(Prompt("getmacos ", std::nullopt), std::nullopt);
}

// The argument is "name%default". The stored value wins over the default, and without a default
// the answer is "". Parts after the second are ignored, so "missing%d1%d2" gives "d1".
TEST_F(ChannelDispatch, LoadSettingReadsNameAndDefault) {
  EXPECT_EQ(Prompt("load_setting", "lang%0"), "0");
  EXPECT_EQ(Prompt("load_setting", "lang"), "");
  Post(R"({"methodName":"save_setting","params":"lang","params1":"2"})");
  EXPECT_EQ(Prompt("load_setting", "lang%0"), "2");
  EXPECT_EQ(Prompt("load_setting", "lang"), "2");
  EXPECT_EQ(Prompt("load_setting", "missing%d1%d2"), "d1");
  EXPECT_EQ(Prompt("load_setting", std::nullopt), "");
}

// The probe must answer "0" or "1", never leave the prompt unanswered.
TEST_F(ChannelDispatch, CheckNetAnswersZeroOrOneNeverNothing) {
  // The built-in catalogue host lies under ".invalid", so the probe fails without traffic.
  EXPECT_EQ(Prompt("check_net", std::nullopt), "0");
}

TEST_F(ChannelDispatch, EngineVersionComesFromThePageHost) {
  host_.engine_version = "2.50.6";
  // g_wk is global and here points at a fixture member, so it is cleared below before the fixture
  // is destroyed.
  g_wk = &host_;
  EXPECT_EQ(Post(R"({"methodName":"GetUserAgent"})"),
            std::vector<std::string>{"check_useragent(\"2.50.6\")"});
  EXPECT_EQ(Prompt("GetUserAgent", std::nullopt), "2.50.6");
  g_wk = nullptr;
  // With g_wk cleared, the script still runs, with an empty version string.
  EXPECT_EQ(Post(R"({"methodName":"GetUserAgent"})"),
            std::vector<std::string>{"check_useragent(\"\")"});
}

}  // namespace
}  // namespace tarnivel
