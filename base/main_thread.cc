#include "base/main_thread.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/glib_handles.h"

namespace tarnivel {
namespace {

std::atomic<std::thread::id> g_main_thread_id{};
std::atomic<int> g_pending_work{0};

struct HandedWork {
  std::function<void()> work;
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
};

// An idle source on the default context always dispatches inside the main thread's loop;
// g_main_context_invoke() would instead run the work on the calling thread whenever the main
// context happens to be free at that moment.
void AttachToMainContext(GSourceFunc function, gpointer data, GDestroyNotify destroy) {
  GSourcePtr source(g_idle_source_new());
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(source.get(), function, data, destroy);
  g_source_attach(source.get(), g_main_context_default());
}

gboolean RunHandedWork(gpointer data) {
  auto* handed = static_cast<HandedWork*>(data);
  handed->work();
  // Signal under the lock: the waiter may return and destroy the record as soon as it sees done.
  std::lock_guard lock(handed->mutex);
  handed->done = true;
  handed->done_signal.notify_all();
  return G_SOURCE_REMOVE;
}

gboolean RunPostedWork(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void DeletePostedWork(gpointer data) {
  // Takes the record back from GLib, which owned it since PostToMainThread.
  std::unique_ptr<std::function<void()>> posted(static_cast<std::function<void()>*>(data));
}

}  // namespace

void BindMainThread() {
  g_main_thread_id = std::this_thread::get_id();
}

bool IsMainThread() {
  return g_main_thread_id.load() == std::this_thread::get_id();
}

void RunOnMainThreadAndWait(std::function<void()> work) {
  if (IsMainThread()) {
    work();
    return;
  }
  // The waiting thread owns the hand-over record; the main thread signals before it lets go.
  HandedWork handed;
  handed.work = std::move(work);
  AttachToMainContext(RunHandedWork, &handed, nullptr);
  std::unique_lock lock(handed.mutex);
  handed.done_signal.wait(lock, [&] { return handed.done; });
}

void PostToMainThread(std::function<void()> work) {
  // Ownership passes to GLib, which frees the record through DeletePostedWork.
  auto posted = std::make_unique<std::function<void()>>(std::move(work));
  AttachToMainContext(RunPostedWork, posted.release(), DeletePostedWork);
}

bool IterateMainContextUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const gint64 now = g_get_monotonic_time();
  const gint64 limit_us =
      limit.count() > (G_MAXINT64 - now) / 1000 ? G_MAXINT64 - now : limit.count() * 1000;
  const gint64 deadline = now + limit_us;
  GMainContext* context = g_main_context_default();
  while (!done()) {
    if (g_get_monotonic_time() >= deadline) return false;
    // A short timeout keeps the loop waking even when nothing else is pending.
    GSourcePtr tick(g_timeout_source_new(20));
    g_source_set_callback(
        tick.get(), [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick.get(), context);
    g_main_context_iteration(context, TRUE);
    g_source_destroy(tick.get());
  }
  return true;
}

void PendingWork::Begin() {
  ++g_pending_work;
}
void PendingWork::End() {
  --g_pending_work;
}
int PendingWork::Count() {
  return g_pending_work.load();
}

}  // namespace tarnivel
