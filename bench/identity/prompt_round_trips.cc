// Times the "Getdeviceinfo" and "Getcollect" prompts answered by tarnivel-bridge against
// `lsblk -dno NAME,SERIAL` plus `ip -j addr`, which read the same facts, interleaved round by
// round so that both sides see the same load on the machine. Two ways of asking:
// - in one running bridge, from writing the request line to reading its answer line;
// - with a fresh bridge process per prompt, start-up and exit included, beside a fresh bridge
//   answering the trivial "getmacos" prompt (the bridge's own start-up).
// Prints the medians and the ratios.
//
//   identity_prompt_bench BRIDGE [RUNS]
//
// HOME and the XDG folders point at a temporary folder while it runs.
#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/glib_handles.h"
#include "base/stdio_file.h"
#include "base/unique_fd.h"

// Spawned programs inherit this process's environment, including the HOME and XDG values main sets
// before any spawn.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using tarnivel::FilePtr;
using tarnivel::UniqueFd;

// Ties a posix_spawn file-actions list to a scope; copying is deleted because two copies would
// destroy the same list twice.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

// Looks the program up in PATH and applies the file actions in the child; a failure to start ends
// the benchmark with status 2.
pid_t Spawn(const std::vector<std::string>& command, SpawnActions& actions) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions.actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(2);
  }
  return pid;
}

// Returns the raw wait status, so 0 means a normal exit with status 0 and anything else, death by
// signal included, is non-zero.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Runs a command with its output discarded and waits for it.
void RunQuietly(const std::vector<std::string>& command) {
  SpawnActions actions;
  // Both outputs go to /dev/null so only the command's own work is timed, not writing to the
  // terminal.
  posix_spawn_file_actions_addopen(&actions.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (Wait(Spawn(command, actions)) != 0) {
    std::fprintf(stderr, "%s failed\n", command[0].c_str());
    std::exit(2);
  }
}

// Runs one bridge with --no-load over two pipes: requests_ feeds its standard input and answers_
// reads its standard output, one line per prompt.
class Bridge {
 public:
  explicit Bridge(const std::string& path) {
    int to_bridge[2];
    int from_bridge[2];
    if (pipe(to_bridge) != 0 || pipe(from_bridge) != 0) std::exit(2);
    UniqueFd bridge_input(to_bridge[0]);
    UniqueFd requests(to_bridge[1]);
    UniqueFd answers(from_bridge[0]);
    UniqueFd bridge_output(from_bridge[1]);
    SpawnActions actions;
    posix_spawn_file_actions_adddup2(&actions.actions, bridge_input.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions.actions, bridge_output.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The child closes the benchmark's pipe ends, so its input sees end of file once requests_
    // closes.
    posix_spawn_file_actions_addclose(&actions.actions, requests.get());
    posix_spawn_file_actions_addclose(&actions.actions, answers.get());
    pid_ = Spawn({path, "--no-load"}, actions);
    // The bridge's ends: only the bridge may hold them, or its output never ends.
    bridge_input.reset();
    bridge_output.reset();
    // fdopen takes over the descriptor, so release hands it on without a second close.
    requests_.reset(fdopen(requests.release(), "w"));
    answers_.reset(fdopen(answers.release(), "r"));
  }
  ~Bridge() {
    // Closing the request stream first lets the bridge see end of file on its input before waitpid
    // blocks for its exit.
    requests_.reset();
    Wait(pid_);
  }

  // Sends one request line and returns its answer line.
  std::string Ask(const std::string& request) {
    std::fputs(request.c_str(), requests_.get());
    std::fputc('\n', requests_.get());
    std::fflush(requests_.get());
    std::string line;
    // Reads up to the newline, which is dropped; if the bridge closes its output first, the
    // partial line is returned, empty on immediate end of file.
    for (int c = std::fgetc(answers_.get()); c != EOF && c != '\n';
         c = std::fgetc(answers_.get())) {
      line += static_cast<char>(c);
    }
    return line;
  }

 private:
  pid_t pid_ = -1;
  FilePtr requests_;
  FilePtr answers_;
};

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

template <typename Work>
double Timed(Work&& work) {
  const Clock::time_point start = Clock::now();
  work();
  return Milliseconds(Clock::now() - start);
}

// Takes a copy so sorting leaves the samples alone; an even count averages the two middle values,
// so 1, 3, 4, 9 gives 3.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// An answer must start with {"answer":"{, a JSON answer whose string holds an object; anything
// else ends the run with status 2.
void ExpectRecord(const std::string& answer) {
  if (answer.rfind("{\"answer\":\"{", 0) != 0) {
    std::fprintf(stderr, "a prompt answered %s\n", answer.c_str());
    std::exit(2);
  }
}

// The ratio is against the median of lsblk plus ip, so 1.00 means as fast as the two commands
// together.
void Report(const char* what, double median, double pair) {
  std::printf("  %-20s median %7.2f ms, ratio to lsblk + ip %.2f\n", what, median, median / pair);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: identity_prompt_bench BRIDGE [RUNS]\n");
    return 2;
  }
  const std::string bridge_path = argv[1];
  // At least one run, so Median never gets an empty set; 100 when none is given.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;

  const tarnivel::GCharPtr folder(g_dir_make_tmp("tarnivel-bench-XXXXXX", nullptr));
  if (folder == nullptr) return 2;
  const std::string root = folder.get();
  std::filesystem::create_directories(root + "/home");
  // Set before any bridge starts, so every child inherits them and writes its state under the
  // temporary folder.
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);

  const std::string device_request = R"({"prompt": "Getdeviceinfo"})";
  const std::string collect_request = R"({"prompt": "Getcollect", "default": "198.51.100.4"})";
  const std::vector<std::string> lsblk{"lsblk", "-dno", "NAME,SERIAL"};
  const std::vector<std::string> ip{"ip", "-j", "addr"};

  struct Samples {
    std::vector<double> device, collect, pair, device_process, collect_process, startup;
  } ms;
  {
    // Kept alive for all rounds; fresh makes, asks and destroys one bridge per call, so its time
    // includes start-up, the answer and waiting for exit.
    Bridge running(bridge_path);
    auto fresh = [&bridge_path](const std::string& request) {
      Bridge bridge(bridge_path);
      return bridge.Ask(request);
    };
    constexpr int kWarmUp = 5;
    // Rounds -5 to -1 warm up: they run and are checked like the rest, but their times are
    // dropped.
    for (int round = -kWarmUp; round < runs; ++round) {
      std::string device_answer, collect_answer, fresh_device_answer, fresh_collect_answer;
      const double device = Timed([&] { device_answer = running.Ask(device_request); });
      const double collect = Timed([&] { collect_answer = running.Ask(collect_request); });
      const double pair = Timed([&] {
        RunQuietly(lsblk);
        RunQuietly(ip);
      });
      const double device_process = Timed([&] { fresh_device_answer = fresh(device_request); });
      const double collect_process = Timed([&] { fresh_collect_answer = fresh(collect_request); });
      // Only a bridge's start-up and exit are measured here; this answer is not checked.
      const double startup = Timed([&] { fresh(R"({"prompt": "getmacos"})"); });
      for (const std::string* answer :
           {&device_answer, &collect_answer, &fresh_device_answer, &fresh_collect_answer}) {
        ExpectRecord(*answer);
      }
      if (round < 0) continue;
      ms.device.push_back(device);
      ms.collect.push_back(collect);
      ms.pair.push_back(pair);
      ms.device_process.push_back(device_process);
      ms.collect_process.push_back(collect_process);
      ms.startup.push_back(startup);
    }
  }
  // The running bridge was waited for at the end of the block above, so the folder is removed only
  // after it has exited.
  std::filesystem::remove_all(root);

  const double pair = Median(ms.pair);
  std::printf("%d interleaved rounds; median lsblk + ip %.2f ms\n", runs, pair);
  std::printf("prompt to a running bridge:\n");
  Report("Getdeviceinfo", Median(ms.device), pair);
  Report("Getcollect", Median(ms.collect), pair);
  std::printf("fresh bridge process per prompt:\n");
  Report("Getdeviceinfo", Median(ms.device_process), pair);
  Report("Getcollect", Median(ms.collect_process), pair);
  Report("getmacos (start-up)", Median(ms.startup), pair);
  return 0;
}
