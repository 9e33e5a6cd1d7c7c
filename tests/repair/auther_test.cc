/*
 * Tests Auther, which runs a tool through a privileged runner and reports progress to a page as a
 * fixed script callback. SetUp binds the main thread, wraps a DirectRunner, gets the right with
 * fetchRight and points the Auther at a RecordingPage. Runs are made on a worker thread while the
 * main thread pumps, because the callbacks are served on the main thread. The tools read exact
 * byte counts from /dev/zero with head, so the expected number of callbacks is exact too.
 */
#include "repair/auther.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/main_thread.h"
#include "platform/linux/privileged_runners.h"
#include "tests/repair/log_capture.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/recording_page.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

using testing::PumpUntil;
using testing::RecordingPage;

// The exact script every run hands the page; counting it counts the callbacks.
constexpr char kCallback[] = "fix_all_callback('p','t','1')";

class AutherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindMainThread();
    runner_ = std::make_unique<Auther>(std::make_shared<platform::DirectRunner>());
    ASSERT_TRUE(runner_->fetchRight());
    runner_->Set_jsStr(&page_);
  }

  // Runs on a thread of its own, as installs do, while the main thread serves its callbacks.
  // `ending`: the run of an install, whose callback the page hears at least once.
  bool RunOnWorker(const std::string& tool, const std::vector<std::string>& args,
                   bool ending = false) {
    // done is atomic because the main thread polls it while the worker sets it. started is read
    // only after join, which makes the worker's write visible.
    std::atomic<bool> done{false};
    bool started = false;
    std::thread worker([&] {
      started = ending ? runner_->executeCommandSynced_endingWithjsStr(tool, &args, kCallback)
                       : runner_->executeCommandSynced_withArgs_withjsStr(tool, &args, kCallback);
      done = true;
    });
    // Pumping lets the main thread deliver callbacks until the worker finishes. Joining without
    // pumping could wait forever on a run that needs the main thread.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    return started;
  }

  RecordingPage page_;
  std::unique_ptr<Auther> runner_;
};

TEST_F(AutherTest, OneCallbackPerStartedBlockOfOutput) {
  // Output is counted in blocks of 1024 bytes, with one callback for each block that was started:
  // 1024 bytes give 1, 1025 give 2, 2500 give 3, and no output gives none.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {2500, 3}, {5000, 5}};
  for (const auto& [bytes, callbacks] : cases) {
    RecordingPage page;
    runner_->Set_jsStr(&page);
    EXPECT_TRUE(RunOnWorker("/usr/bin/head", {"-c", std::to_string(bytes), "/dev/zero"}));
    EXPECT_EQ(testing::CountOf(page.scripts(), kCallback), callbacks) << bytes << " bytes";
    // The page must hear nothing except the callback.
    EXPECT_EQ(page.scripts().size(), static_cast<size_t>(callbacks));
  }
}

// An install's run ends with its callback even when the tool writes nothing or cannot start,
// and otherwise keeps one callback per block.
TEST_F(AutherTest, AnEndingRunCallsBackAtLeastOnce) {
  struct Case {
    std::string tool;
    int bytes;
    bool started;
    int callbacks;
  };
  // Counts match the plain run, except that 0 bytes and a tool that cannot start still give
  // exactly one callback; a failed start is also logged.
  const Case cases[] = {
      {"/usr/bin/head", 0, true, 1},
      {"/usr/bin/head", 1, true, 1},
      {"/usr/bin/head", 2500, true, 3},
      {"/nonexistent/tool", 10, false, 1},
  };
  for (const Case& c : cases) {
    RecordingPage page;
    runner_->Set_jsStr(&page);
    testing::LogCapture log;
    EXPECT_EQ(RunOnWorker(c.tool, {"-c", std::to_string(c.bytes), "/dev/zero"}, /*ending=*/true),
              c.started)
        << c.tool;
    EXPECT_EQ(page.scripts(), std::vector<std::string>(static_cast<size_t>(c.callbacks), kCallback))
        << c.tool << " " << c.bytes;
    EXPECT_EQ(log.Contains("in AuthorizationExecuteWithPrivileges"), !c.started) << c.tool;
  }
  // An auther without a runner refuses every run, and still ends it.
  Auther without_runner(nullptr);
  EXPECT_FALSE(without_runner.fetchRight());
  without_runner.Set_jsStr(&page_);
  const std::vector<std::string> args;
  EXPECT_FALSE(
      without_runner.executeCommandSynced_endingWithjsStr("/usr/bin/true", &args, "end()"));
  EXPECT_EQ(page_.scripts(), std::vector<std::string>{"end()"});
}

TEST_F(AutherTest, OnlyTheFirstNineteenArgumentsReachTheTool) {
  testing::TempDir dir;
  std::vector<std::string> files;
  // 25 names are passed, but only the first 19 reach touch, so only f0 to f18 are created.
  for (int i = 0; i < 25; ++i) files.push_back(dir.path() + "/f" + std::to_string(i));
  EXPECT_TRUE(RunOnWorker("/usr/bin/touch", files));
  for (int i = 0; i < 25; ++i) EXPECT_EQ(testing::FileExists(files[i]), i < 19) << files[i];
}

TEST_F(AutherTest, ToolThatCannotStartIsLoggedAndReportsNothing) {
  // A relative name and an empty name fail like a missing path: each logs error 2, and the run
  // returns false without any callback.
  for (const char* tool : {"/nonexistent/tool", "head", ""}) {
    testing::LogCapture log;
    EXPECT_FALSE(RunOnWorker(tool, {"-c", "10", "/dev/zero"})) << tool;
    EXPECT_TRUE(log.Contains("Error 2 in AuthorizationExecuteWithPrivileges")) << tool;
  }
  EXPECT_TRUE(page_.scripts().empty());
}

TEST_F(AutherTest, MainThreadRunWaitsForAWorkerRunWithoutBlockingItsCallbacks) {
  testing::TempDir dir;
  const std::string started = dir.path() + "/started";
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // The shell creates the file before writing, so once the file exists the worker is known to
    // hold the run. Its 3000 bytes give three callbacks.
    const std::vector<std::string> args{"-c", "touch \"$0\"; head -c 3000 /dev/zero", started};
    runner_->executeCommandSynced_withArgs_withjsStr("/bin/sh", &args, "worker()");
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return testing::FileExists(started); }));

  // The worker holds the run and needs the main thread for its callbacks meanwhile.
  const std::vector<std::string> args{"-c", "1", "/dev/zero"};
  // Runs on the main thread while the worker's run is still going. It must wait for that run and
  // still serve the worker's callbacks, so all three worker callbacks arrive before the single
  // main() one.
  EXPECT_TRUE(runner_->executeCommandSynced_withArgs_withjsStr("/usr/bin/head", &args, "main()"));
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(page_.scripts(),
            (std::vector<std::string>{"worker()", "worker()", "worker()", "main()"}));
}

TEST_F(AutherTest, RunsWithoutAPageTargetShowNothing) {
  // With no page set, the run still succeeds. Its callbacks go nowhere, and the page set in SetUp
  // hears nothing.
  runner_->Set_jsStr(nullptr);
  EXPECT_TRUE(RunOnWorker("/usr/bin/head", {"-c", "10", "/dev/zero"}));
  EXPECT_TRUE(page_.scripts().empty());
}

}  // namespace
}  // namespace tarnivel
