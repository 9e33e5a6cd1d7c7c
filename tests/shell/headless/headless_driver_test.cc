// tarnivel-bridge end to end: the real executable, its protocol and its start sequence.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/auto_start.h"
#include "tests/support/bridge_session.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

using testing::MethodRequest;
using testing::PromptRequest;
using testing::RunBridge;

// Each test owns a TempHome for its whole run. The bridge child runs in this process's own
// environment, as RunBridge states.
class TarnivelBridge : public ::testing::Test {
 protected:
  testing::TempHome home_;
};

TEST_F(TarnivelBridge, StartRunsThePageLoadedStepsWithoutCatalogue) {
  // Empty arguments leave out --no-load, so the start sequence runs. Without a catalogue it sends
  // AddCheckitem("(null)") and then setBottomNet('0').
  testing::BridgeResult result = RunBridge({}, {});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.Callbacks(),
            (std::vector<std::string>{"AddCheckitem(\"(null)\")", "setBottomNet('0')"}));
}

TEST_F(TarnivelBridge, NoLoadSkipsTheStartSequence) {
  // With --no-load and no requests, the bridge writes no event at all.
  EXPECT_TRUE(RunBridge({}, {"--no-load"}).events.empty());
}

TEST_F(TarnivelBridge, BadLinesAreReportedAndTheSessionGoesOn) {
  // A message whose value is 5000 nested arrays, deeper than the bridge's JSON reader accepts.
  const std::string nested_past_reader_limit =
      "{\"message\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
  testing::BridgeResult result = RunBridge({
      "not json",
      nested_past_reader_limit,
      "[1,2]",
      "{\"prompt\": \"load_setting\", \"default\": \"lang%7\"}",
      "{\"message\": 5}",
      "{\"message\": {\"methodName\": \"getmacos\"}, \"handler\": \"Other\"}",
      "{\"prompt\": \"nothing\"}",
      "{\"prompt\": null}",
      "{\"prompt\": \"load_setting\", \"default\": null}",
  });
  // Nine lines give seven events. The first three lines each give an error event. The "message": 5
  // line and the line with handler "Other" give nothing. The last four lines give answers.
  ASSERT_EQ(result.events.size(), 7u) << result.diagnostics;
  for (int bad_line = 0; bad_line < 3; ++bad_line) {
    EXPECT_TRUE(result.events[bad_line].isMember("error")) << bad_line;
  }
  // "lang%7" names the key lang with the fallback 7. Nothing is stored under lang, so the answer
  // is "7".
  EXPECT_EQ(result.events[3]["answer"], "7");
  EXPECT_TRUE(result.events[4]["answer"].isNull());
  EXPECT_TRUE(result.events[5]["answer"].isNull());
  EXPECT_EQ(result.events[6]["answer"], "");
  EXPECT_EQ(result.exit_status, 0);
}

TEST_F(TarnivelBridge, HugeAndNonUtf8ParametersAreStoredAndReadBack) {
  // 10 << 20 is 10485760 bytes, 10 MiB of 'z'.
  const std::string huge(10 << 20, 'z');
  testing::BridgeResult result = RunBridge({
      MethodRequest("save_setting", "big", huge),
      PromptRequest("load_setting", "big%"),
      // Raw bytes that are not UTF-8 inside a JSON string.
      "{\"message\": {\"methodName\": \"save_setting\", \"params\": \"raw\", \"params1\": \"a\xFF"
      "b\"}}",
      PromptRequest("load_setting", "raw%"),
  });
  // Only the two load_setting prompts answer. The save_setting messages write no answer event.
  ASSERT_EQ(result.Answers().size(), 2u);
  EXPECT_EQ(result.Answers()[0].asString().size(), huge.size());
  // The 0xFF byte comes back as U+FFFD, whose UTF-8 bytes are EF BF BD, while the bytes around it
  // are kept.
  EXPECT_EQ(result.Answers()[1],
            "a\xEF\xBF\xBD"
            "b");
}

TEST_F(TarnivelBridge, SettingsRoundTripThroughBothChannels) {
  testing::BridgeResult result = RunBridge(
      {
          PromptRequest("load_setting", "lang%0"),
          MethodRequest("save_setting", "lang", "2"),
          PromptRequest("load_setting", "lang%0"),
          MethodRequest("save_setting", "note", "it's 100% \"quoted\" \\ ok"),
          MethodRequest("load_settings"),
      },
      {"--no-load"});
  // The first "lang%0" gets the fallback 0. The second sees the 2 saved in between.
  ASSERT_EQ(result.Answers().size(), 2u);
  EXPECT_EQ(result.Answers()[0], "0");
  EXPECT_EQ(result.Answers()[1], "2");
  ASSERT_EQ(result.Callbacks().size(), 1u);
  // load_settings sends one UpdateSettings_Now callback carrying every stored setting as
  // tab-indented JSON, with quotes and the backslash escaped the JSON way.
  EXPECT_EQ(result.Callbacks()[0],
            "UpdateSettings_Now({\n\t\"lang\" : \"2\",\n\t\"note\" : \"it's 100% \\\"quoted\\\" "
            "\\\\ ok\"\n})");
}

TEST_F(TarnivelBridge, RejectsUnknownOptions) {
  // Each list must make the bridge exit with status 2: an unknown option, a non-numeric --idle, an
  // --skf-driver value with no '=' or with nothing on one side of it, and --skf-driver with no
  // value.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--bogus"},
                                                    {"--idle", "x"},
                                                    {"--skf-driver", "ft"},
                                                    {"--skf-driver", "=/lib.so"},
                                                    {"--skf-driver", "ft="},
                                                    {"--skf-driver"}}) {
    EXPECT_EQ(RunBridge({}, arguments).exit_status, 2) << arguments.front();
  }
}

// Installed, /usr/bin/tarnivel is a link to the window's executable, and the window names
// itself by the link's target (/proc/self/exe). The driver must name the same program, or login
// entries made by one would never be removed by the other.
TEST_F(TarnivelBridge, LoginEntriesNameTheWindowAsItNamesItself) {
  namespace fs = std::filesystem;
  // Builds an installed layout: bin/tarnivel is a relative link to lib/tarnivel/Tarnivel, and a
  // copy of the bridge sits next to the link in bin.
  testing::TempDir install;
  const fs::path bin = fs::path(install.path()) / "bin";
  const fs::path window = fs::path(install.path()) / "lib" / "tarnivel" / "Tarnivel";
  fs::create_directories(bin);
  testing::WriteFile(window.string(), "the window");
  fs::create_symlink("../lib/tarnivel/Tarnivel", bin / "tarnivel");
  fs::copy_file(TARNIVEL_BRIDGE_PATH, bin / "tarnivel-bridge");

  const auto result = testing::RunBridgeAt((bin / "tarnivel-bridge").string(),
                                           {MethodRequest("setautostart", "1")}, {"--no-load"});
  ASSERT_EQ(result.exit_status, 0) << result.diagnostics;
  const std::string entry = testing::ReadFile(AutoStartDir() + "/tarnivel.desktop");
  // The Exec line must name the link's target path, not bin/tarnivel.
  EXPECT_NE(entry.find("\nExec=" + window.string() + "\n"), std::string::npos) << entry;

  // Turning autostart off from the same copy must delete the very entry created above.
  testing::RunBridgeAt((bin / "tarnivel-bridge").string(), {MethodRequest("setautostart", "0")},
                       {"--no-load"});
  EXPECT_FALSE(testing::FileExists(AutoStartDir() + "/tarnivel.desktop"));
}

}  // namespace
}  // namespace tarnivel
