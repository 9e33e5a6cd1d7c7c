/*
 * Runs the core without a window, driven by JSON lines. ParseDriverOptions fills DriverOptions,
 * and Run calls Start. A reader thread then posts each input line, and at last the end of input,
 * to the main thread. There Enqueue and ProcessQueue hand the lines one at a time to
 * HandleRequest, which routes each to the ViewController or to the headless message boxes. A "run"
 * request sets waiting_, which holds the queue until a GLib timeout clears it. Run stops once
 * input has ended and no line is queued, processing or paused; Finish then drains the pending
 * work.
 */
#include "shell/headless/headless_driver.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "base/json_text.h"
#include "base/main_thread.h"
#include "base/paths.h"
#include "update/self_update.h"

namespace tarnivel::headless {
namespace {

constexpr char kUsage[] =
    "usage: tarnivel-bridge [--resources DIR] [--no-load] [--idle SECONDS]\n"
    "                       [--installed-executable PATH] [--skf-driver CODE=LIBRARY]...\n";

// A missing member and a non-string value both give nullopt, so a request without "default" passes
// no default text.
std::optional<std::string> OptionalText(const Json::Value& value) {
  if (value.isString()) return value.asString();
  return std::nullopt;
}

}  // namespace

// Arguments are read left to right. A repeated option overwrites the earlier value, except
// --skf-driver, which appends. An option whose value is missing falls into the usage branch:
// "--idle" as the last argument returns false.
bool ParseDriverOptions(int argc, char** argv, DriverOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--no-load") {
      options.load = false;
    } else if (argument == "--resources" && i + 1 < argc) {
      options.resources_dir = argv[++i];
    } else if (argument == "--installed-executable" && i + 1 < argc) {
      options.installed_executable = argv[++i];
    } else if (argument == "--skf-driver" && i + 1 < argc) {
      // Support staff and tests name the drivers to ask instead of the vendors' install places.
      const std::string driver = argv[++i];
      const size_t equals = driver.find('=');
      // Rejects an empty code ("=x" gives equals 0), a missing '=', and an empty library ("A="
      // gives equals + 1 == size). The split is at the first '=', so "A=b=c" gives code "A" and
      // library "b=c".
      if (equals == 0 || equals == std::string::npos || equals + 1 == driver.size()) {
        std::cerr << kUsage;
        return false;
      }
      options.skf_drivers.push_back({driver.substr(0, equals), driver.substr(equals + 1)});
    } else if (argument == "--idle" && i + 1 < argc) {
      char* end = nullptr;
      long seconds = std::strtol(argv[++i], &end, 10);
      // strtol must consume the whole argument. "5s" stops end at 's', and an empty argument
      // leaves end at its start; both are rejected, as are negative numbers. "0" is accepted.
      if (end == argv[i] || *end != '\0' || seconds < 0) {
        std::cerr << kUsage;
        return false;
      }
      options.idle_seconds = static_cast<int>(seconds);
    } else {
      std::cerr << kUsage;
      return false;
    }
  }
  return true;
}

namespace {

// Returns the services with their message boxes and desktop replaced. The boxes pointer is shared,
// so the driver keeps its own handle for queuing answers.
platform::Services WithStandIns(platform::Services services,
                                std::shared_ptr<HeadlessMessageBoxes> boxes, EventWriter& events) {
  services.message_boxes = std::move(boxes);
  services.desktop = std::make_shared<HeadlessDesktop>(events);
  return services;
}

}  // namespace

// Initialisers run in member declaration order. boxes_ exists before services_ takes it in, and
// host_ and services_ exist before controller_ is constructed from them.
HeadlessDriver::HeadlessDriver(EventWriter& events, const DriverOptions& options,
                               platform::Services services)
    : events_(events),
      options_(options),
      host_(events),
      boxes_(std::make_shared<HeadlessMessageBoxes>(events)),
      services_(WithStandIns(std::move(services), boxes_, events)),
      controller_(host_, services_) {}

// Run normally joins the reader itself. If Run never ran, the thread is not joinable and nothing
// happens.
HeadlessDriver::~HeadlessDriver() {
  if (reader_.joinable()) reader_.join();
}

int HeadlessDriver::Run() {
  Start();
  // Lines are read on their own thread and handed to the main thread in order, so that the main
  // loop keeps running (downloads, page callbacks of other threads) while input is awaited.
  reader_ = std::thread([this] {
    std::string line;
    while (std::getline(std::cin, line)) {
      // Each line moves into its own posted task, so the lines arrive in input order. The
      // end-of-input task is posted after every line.
      PostToMainThread([this, line = std::move(line)]() mutable { Enqueue(std::move(line)); });
    }
    PostToMainThread([this] { EndOfInput(); });
  });

  // All four conditions are needed: a line queued behind a run pause is still waiting after
  // input_ended_ is set.
  IterateMainContextUntil(
      [this] { return input_ended_ && queue_.empty() && !processing_ && !waiting_; });
  Finish();
  // The reader has handed over the end of input, its last act.
  reader_.join();
  return 0;
}

void HeadlessDriver::Start() {
  // The resources folder and the SKF driver table change only when given. The installed executable
  // template is set even when it is empty.
  if (!options_.resources_dir.empty()) paths::SetResourcesDir(options_.resources_dir);
  SetInstalledExecutableTemplate(options_.installed_executable);
  if (!options_.skf_drivers.empty()) SetSkfDriverTable(options_.skf_drivers);
  // What the driver does for the assistant (auto-start, for one) concerns the window's
  // executable, installed beside it.
  paths::SetApplicationPath(paths::WindowExecutableBeside());
  // With --no-load, the controller and host are only assigned to g_control and g_wk. viewDidLoad
  // and the page-loaded steps are skipped.
  if (!options_.load) {
    g_control = &controller_;
    g_wk = &host_;
    return;
  }
  controller_.viewDidLoad();
  // The headless host loads nothing itself. The finished-navigation call is made here, and only
  // when its last LoadPage found a regular file.
  if (host_.page_loaded()) controller_.webView_didFinishNavigation();
}

void HeadlessDriver::Enqueue(std::string line) {
  queue_.push_back(std::move(line));
  ProcessQueue();
}

void HeadlessDriver::EndOfInput() {
  input_ended_ = true;
  ProcessQueue();
}

void HeadlessDriver::ProcessQueue() {
  // A nested call made while the loop below is running returns at once and leaves its line to that
  // loop. Lines are therefore handled one at a time and in order.
  if (processing_) return;
  processing_ = true;
  // The loop stops when a run request sets waiting_. The remaining lines wait until the timeout
  // clears the flag and calls ProcessQueue again.
  while (!waiting_ && !queue_.empty()) {
    std::string line = std::move(queue_.front());
    queue_.pop_front();
    Handle(line);
  }
  processing_ = false;
}

void HeadlessDriver::Handle(const std::string& line) {
  Json::Value request;
  std::string errors;
  if (!ParseJsonText(line, request, &errors) || !request.isObject()) {
    Json::Value event(Json::objectValue);
    // A parse failure carries the parser's message. Valid JSON that is not an object, such as [1],
    // gets the fixed message when the parser left none.
    event["error"] = errors.empty() ? "a request must be a JSON object" : errors;
    events_.Write(event);
    return;
  }
  HandleRequest(request);
}

void HeadlessDriver::HandleRequest(const Json::Value& request) {
  // Requests go to the first matching member in this order, so a request holding both "message"
  // and "run" is handled only as a message.
  if (request.isMember("message")) {
    const Json::Value& handler = request["handler"];
    // A missing or non-string handler falls back to "JKEventHandler".
    controller_.userContentController_didReceiveScriptMessage(
        handler.isString() ? handler.asString() : "JKEventHandler", request["message"]);
  } else if (request.isMember("prompt")) {
    controller_.webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
        OptionalText(request["prompt"]), OptionalText(request["default"]),
        [this](const std::optional<std::string>& answer) {
          // Writes {"answer": text}, or {"answer": null} when the prompt got no answer.
          Json::Value event(Json::objectValue);
          event["answer"] = answer ? Json::Value(*answer) : Json::Value(Json::nullValue);
          events_.Write(event);
        });
  } else if (request.isMember("run")) {
    const Json::Value& ms = request["run"];
    // Milliseconds are capped at one day (86400000). Non-numeric, zero or negative values become
    // 0, a timeout that fires as soon as the loop reaches it. 250.7 truncates to 250.
    const guint interval = ms.isNumeric() && ms.asDouble() > 0
                               ? static_cast<guint>(std::min(ms.asDouble(), 86400000.0))
                               : 0;
    // waiting_ blocks both ProcessQueue and Run's exit test until the one-shot timeout clears it
    // and resumes the queue.
    waiting_ = true;
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, interval,
        [](gpointer data) {
          auto* driver = static_cast<HeadlessDriver*>(data);
          driver->waiting_ = false;
          driver->ProcessQueue();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  } else if (request.isMember("boxes") && request["boxes"].isArray()) {
    for (const Json::Value& answer : request["boxes"]) {
      // A non-integer entry queues 0, which Show reports as a box closed without a choice.
      boxes_->QueueAnswer(answer.isInt() ? answer.asInt() : 0);
    }
  } else {
    Json::Value event(Json::objectValue);
    event["error"] = "unrecognised request";
    events_.Write(event);
  }
}

void HeadlessDriver::Finish() {
  // Waits for PendingWork to reach zero, for at most --idle seconds (30 by default). Work still
  // pending after that is not waited for, and the drain and flush below follow.
  IterateMainContextUntil([] { return PendingWork::Count() == 0; },
                          std::chrono::seconds(options_.idle_seconds));
  // Whatever the finished work queued last (page callbacks, completions) still runs.
  while (g_main_context_pending(g_main_context_default())) {
    g_main_context_iteration(g_main_context_default(), FALSE);
  }
  events_.Flush();
}

}  // namespace tarnivel::headless
