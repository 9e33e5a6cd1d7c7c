// The main thread is the thread that owns GLib's default main context. Bridge requests, page
// callbacks, downloads and message boxes all run there; other threads hand work to it.
#pragma once

#include <chrono>
#include <functional>

namespace tarnivel {

// Records the calling thread as the main thread. Called once at start, before any other thread
// can hand work over.
void BindMainThread();

bool IsMainThread();

// Runs `work` on the main thread and returns after it has run. Called on the main thread it runs
// at once (handing it over would wait for ourselves).
void RunOnMainThreadAndWait(std::function<void()> work);

// Queues `work` for the main thread and returns at once.
void PostToMainThread(std::function<void()> work);

// Runs the main context (on the main thread) until `done` holds or `limit` has passed, waking at
// least every 20 ms to look again. False when the limit ended it.
bool IterateMainContextUntil(const std::function<bool()>& done,
                             std::chrono::milliseconds limit = std::chrono::milliseconds::max());

// Counts work that is under way outside the current request (downloads, install threads), so that
// a headless driver knows when the main loop has nothing left to finish.
class PendingWork {
 public:
  static void Begin();
  static void End();
  static int Count();
};

// Holds one unit of pending work for its lifetime.
class PendingWorkScope {
 public:
  PendingWorkScope() { PendingWork::Begin(); }
  ~PendingWorkScope() { PendingWork::End(); }
  PendingWorkScope(const PendingWorkScope&) = delete;
  PendingWorkScope& operator=(const PendingWorkScope&) = delete;
};

}  // namespace tarnivel
