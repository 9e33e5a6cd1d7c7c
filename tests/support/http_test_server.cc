/*
 * Runs a libsoup HTTP server on loopback in a thread of its own, with its own GLib main context
 * and loop, so tests on the calling thread can fetch from it. The constructor starts the thread
 * and waits until the server listens or has failed; the destructor asks the loop to quit and joins
 * the thread. Route stores canned answers, and Serve, running on the server thread, copies them
 * out under the shared mutex while counting requests and body bytes per path. Conditional requests
 * that match get 304, and a stall pauses the message until a timer on the server's context resumes
 * it.
 */
#include "tests/support/http_test_server.h"

#include <libsoup/soup.h>

#include <condition_variable>
#include <stdexcept>

#include "base/glib_handles.h"

namespace tarnivel::testing {
namespace {

// Timer callback for a stalled answer, run on the server thread: it resumes the message Serve
// paused, and G_SOURCE_REMOVE makes the timer fire only once.
gboolean Unpause(gpointer data) {
  const GObjectPtr<SoupServerMessage> message(static_cast<SoupServerMessage*>(data));
  soup_server_message_unpause(message.get());
  return G_SOURCE_REMOVE;
}

}  // namespace

// The locals below are shared with the thread through the by-reference capture and guarded by
// ready_mutex, and they live only until this constructor returns.
HttpTestServer::HttpTestServer() {
  std::mutex ready_mutex;
  std::condition_variable ready;
  bool started = false;
  std::string failure;

  thread_ = std::thread([&] {
    context_.reset(g_main_context_new());
    // Pushed before the server is created and listens, so libsoup, which works on the
    // thread-default context, runs on this thread's loop.
    g_main_context_push_thread_default(context_.get());
    loop_.reset(g_main_loop_new(context_.get(), FALSE));
    server_.reset(soup_server_new(nullptr, nullptr));
    // A null path registers the handler for every path, so unknown paths also reach Serve and get
    // its 404.
    soup_server_add_handler(
        server_.get(), nullptr,
        [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
          static_cast<HttpTestServer*>(self)->Serve(message, path);
        },
        this, nullptr);
    GErrorPtr error;
    if (!soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out())) {
      failure = error.message();
    } else {
      GSList* uris = soup_server_get_uris(server_.get());
      // The real port is read from the first listening URI; port_ is written before `started`, so
      // the mutex hand-off makes it visible to the constructing thread.
      port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    // The constructor's locals are gone once it sees `started`: decide before telling it.
    const bool listening = failure.empty();
    {
      std::lock_guard lock(ready_mutex);
      started = true;
      ready.notify_all();
    }
    // On failure the loop never runs and the thread goes straight to cleanup, which the
    // constructor's join waits for.
    if (listening) g_main_loop_run(loop_.get());
    // The server and the loop go while their context is still this thread's default.
    soup_server_disconnect(server_.get());
    server_.reset();
    loop_.reset();
    g_main_context_pop_thread_default(context_.get());
    context_.reset();
  });

  std::unique_lock lock(ready_mutex);
  // The predicate guards against spurious wakeups and against the thread notifying before this
  // wait begins.
  ready.wait(lock, [&] { return started; });
  if (!failure.empty()) {
    lock.unlock();
    // Joined before throwing, because a still-joinable std::thread member destroyed during
    // unwinding would call std::terminate.
    thread_.join();
    throw std::runtime_error("cannot listen on loopback: " + failure);
  }
}

HttpTestServer::~HttpTestServer() {
  // The quit is scheduled onto the server's context so that it runs on the server thread; by the
  // time join returns, that thread has released the server, the loop and the context.
  g_main_context_invoke(
      context_.get(),
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_.get());
  thread_.join();
}

void HttpTestServer::Route(const std::string& path, HttpResponse response) {
  // Taken under the mutex because Serve reads routes_ on the server thread; a later call for the
  // same path replaces the earlier answer.
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(response);
}

std::string HttpTestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

size_t HttpTestServer::BodyBytesSent(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = body_bytes_.find(path);
  // Paths never requested read as 0, and a 304 adds 0 bytes because its body is empty.
  return it == body_bytes_.end() ? 0 : it->second;
}

int HttpTestServer::RequestCount(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = request_counts_.find(path);
  return it == request_counts_.end() ? 0 : it->second;
}

namespace {

// The request presents the validator the route answers with.
bool NotModified(SoupMessageHeaders* request, const HttpResponse& response) {
  // Only exact strings are compared: ETag "v1" matches If-None-Match "v1", but a list of tags or a
  // weak tag in the request does not.
  for (const auto& [validator, condition] :
       {std::pair{"ETag", "If-None-Match"}, std::pair{"Last-Modified", "If-Modified-Since"}}) {
    const auto given = response.headers.find(validator);
    const char* presented = soup_message_headers_get_one(request, condition);
    if (given != response.headers.end() && presented != nullptr && given->second == presented) {
      return true;
    }
  }
  return false;
}

}  // namespace

void HttpTestServer::Serve(void* server_message, const std::string& path) {
  auto* message = static_cast<SoupServerMessage*>(server_message);
  HttpResponse response;
  {
    // The answer is copied out under the lock so that building the reply below does not hold it.
    std::lock_guard lock(mutex_);
    // Counted before the lookup, so requests to unrouted paths are counted too.
    ++request_counts_[path];
    auto it = routes_.find(path);
    if (it == routes_.end()) {
      response.status = 404;
      response.body = "<html><body><h1>404 Not Found</h1></body></html>";
      response.headers["Content-Type"] = "text/html";
    } else {
      response = it->second;
    }
    if (NotModified(soup_server_message_get_request_headers(message), response)) {
      // A 304 keeps the route's headers but drops its body, its stall and its transfer settings.
      response = HttpResponse{.status = 304, .headers = response.headers};
    }
    body_bytes_[path] += response.body.size();
  }
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : response.headers) {
    // Replace overwrites any header of that name already set, so each route header appears once.
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  if (response.chunked) soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
  // Applied after chunked, so a route with both flags is sent until close.
  if (response.until_close) soup_message_headers_set_encoding(headers, SOUP_ENCODING_EOF);
  soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  // Copied because `response` is a local that ends with this call.
  soup_message_body_append(body, SOUP_MEMORY_COPY, response.body.data(), response.body.size());
  // Without a Content-Length the end of the body has to be marked, or the answer would not finish.
  if (response.chunked || response.until_close) soup_message_body_complete(body);
  if (response.stall_ms > 0) {
    // Pausing holds back the whole answer; the message is referenced for the timer, whose source
    // is attached to the server's context so that Unpause runs on the server thread.
    soup_server_message_pause(message);
    const GSourcePtr timer(g_timeout_source_new(static_cast<guint>(response.stall_ms)));
    g_source_set_callback(timer.get(), Unpause, g_object_ref(message), nullptr);
    g_source_attach(timer.get(), context_.get());
  }
}

}  // namespace tarnivel::testing
