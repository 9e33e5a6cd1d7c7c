/*
 * Serves files under a root folder over HTTP on the loopback interface, from a thread that runs
 * its own GLib main context and loop. The constructor starts that thread and waits until it
 * listens or has failed; the destructor quits the loop on that context and joins. Serve accepts
 * GET and HEAD, maps the path through ServedFile, and either answers at once or hands a larger
 * body to PacedBody, which appends one piece per timer tick while the message stays paused in
 * between.
 */
#include "demo/demo_server.h"

#include <libsoup/soup.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "base/glib_handles.h"

namespace tarnivel::demo {
namespace {

namespace fs = std::filesystem;

constexpr char kNotFound[] = "<html><body><h1>404 Not Found</h1></body></html>";

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A body sent piece by piece on the server's own context. It holds the message until the last
// piece is out or the client has gone, whichever comes first.
class PacedBody {
 public:
  // The reference keeps the message alive across timer ticks, and the finished signal records that
  // the client has gone.
  PacedBody(SoupServerMessage* message, std::string bytes, Pace pace)
      : message_(SOUP_SERVER_MESSAGE(g_object_ref(message))),
        bytes_(std::move(bytes)),
        pace_(pace) {
    g_signal_connect(message_.get(), "finished", G_CALLBACK(OnFinished), this);
  }
  // Disconnecting keeps a later finished signal from reaching this freed object.
  ~PacedBody() { g_signal_handlers_disconnect_by_data(message_.get(), this); }
  PacedBody(const PacedBody&) = delete;
  PacedBody& operator=(const PacedBody&) = delete;

  // Starts sending; the timer owns this object from here on.
  static void Start(std::unique_ptr<PacedBody> body, GMainContext* context) {
    // Paused, the response is not completed while its body is still empty; each SendPiece unpauses
    // after appending.
    soup_server_message_pause(body->message_.get());
    const GSourcePtr timer(g_timeout_source_new(body->pace_.interval_ms));
    // The destroy notify deletes the body when the source is removed, i.e. after SendPiece returns
    // G_SOURCE_REMOVE.
    g_source_set_callback(
        timer.get(), [](gpointer self) { return static_cast<PacedBody*>(self)->SendPiece(); },
        body.release(),
        [](gpointer self) { std::unique_ptr<PacedBody> owned(static_cast<PacedBody*>(self)); });
    g_source_attach(timer.get(), context);
  }

 private:
  static void OnFinished(SoupServerMessage*, gpointer self) {
    static_cast<PacedBody*>(self)->finished_ = true;
  }

  gboolean SendPiece() {
    // Once the client has gone nothing more is appended, and removing the source frees this
    // object.
    if (finished_) return G_SOURCE_REMOVE;
    // Example: 150 KiB with 64 KiB pieces goes out as 64, 64 and 22 KiB on three ticks, the body
    // completed on the last.
    const size_t length = std::min(pace_.piece_bytes, bytes_.size() - sent_);
    SoupMessageBody* body = soup_server_message_get_response_body(message_.get());
    soup_message_body_append(body, SOUP_MEMORY_COPY, bytes_.data() + sent_, length);
    sent_ += length;
    const bool done = sent_ >= bytes_.size();
    if (done) soup_message_body_complete(body);
    soup_server_message_unpause(message_.get());
    return done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }

  const GObjectPtr<SoupServerMessage> message_;
  const std::string bytes_;
  const Pace pace_;
  size_t sent_ = 0;
  bool finished_ = false;
};

}  // namespace

std::string ServedFile(const std::string& root, const std::string& path) {
  // Each segment is appended under root; an empty, '.' or '..' segment rejects the whole path, so
  // '/a//b' or '/../x' gives an empty string, which Serve answers with 404.
  if (path.empty() || path[0] != '/') return {};
  fs::path file(root);
  std::string segment;
  std::istringstream segments(path.substr(1));
  while (std::getline(segments, segment, '/')) {
    if (segment.empty() || segment == "." || segment == "..") return {};
    file /= segment;
  }
  std::error_code error;
  // symlink_status: a link planted in the folder is not followed out of it.
  if (!fs::is_regular_file(fs::symlink_status(file, error))) return {};
  return file.string();
}

DemoServer::DemoServer(std::string root, Pace pace, int port)
    : root_(std::move(root)), pace_(pace) {
  // These locals are shared with the thread by reference; the thread reads failure only before
  // setting started, and the constructor waits for that, so they stay valid.
  std::mutex ready_mutex;
  std::condition_variable ready;
  bool started = false;
  std::string failure;

  thread_ = std::thread([&, port] {
    context_.reset(g_main_context_new());
    g_main_context_push_thread_default(context_.get());
    loop_.reset(g_main_loop_new(context_.get(), FALSE));
    server_.reset(soup_server_new(nullptr, nullptr));
    soup_server_add_handler(
        server_.get(), nullptr,
        [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
          static_cast<DemoServer*>(self)->Serve(message, path);
        },
        this, nullptr);
    GErrorPtr error;
    if (!soup_server_listen_local(server_.get(), static_cast<guint>(port),
                                  SOUP_SERVER_LISTEN_IPV4_ONLY, error.out())) {
      failure = error.message();
    } else {
      GSList* uris = soup_server_get_uris(server_.get());
      // The bound port is read back from the server's first URI, so BaseUrl is right even when the
      // system chose the port.
      port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    const bool listening = failure.empty();
    {
      std::lock_guard lock(ready_mutex);
      started = true;
      ready.notify_all();
    }
    // After a failed listen the loop never runs and the thread tears down at once, letting the
    // constructor join it.
    if (listening) g_main_loop_run(loop_.get());
    soup_server_disconnect(server_.get());
    server_.reset();
    g_main_context_pop_thread_default(context_.get());
  });

  std::unique_lock lock(ready_mutex);
  ready.wait(lock, [&] { return started; });
  if (!failure.empty()) {
    lock.unlock();
    thread_.join();
    throw std::runtime_error("cannot listen on loopback: " + failure);
  }
}

DemoServer::~DemoServer() {
  // The quit is run on the server's context because the loop belongs to that thread; join then
  // waits for the teardown that follows the loop.
  g_main_context_invoke(
      context_.get(),
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_.get());
  thread_.join();
}

std::string DemoServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void DemoServer::Serve(SoupServerMessage* message, const char* path) {
  ++requests_;
  const char* method = soup_server_message_get_method(message);
  if (g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0) {
    soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
    return;
  }
  const std::string file = ServedFile(root_, path != nullptr ? path : "");
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  if (file.empty()) {
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, kNotFound,
                                     sizeof kNotFound - 1);
    return;
  }
  std::string bytes = ReadWholeFile(file);
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  soup_message_headers_replace(headers, "Content-Type", "application/octet-stream");
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  // Bodies that fit in one piece, any body when piece_bytes is 0, and HEAD answers go out whole in
  // one append.
  if (pace_.piece_bytes == 0 || bytes.size() <= pace_.piece_bytes ||
      g_strcmp0(method, "HEAD") == 0) {
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    soup_message_body_append(body, SOUP_MEMORY_COPY, bytes.data(), bytes.size());
    return;
  }
  // The length is set up front because the body arrives in pieces on later ticks.
  soup_message_headers_set_content_length(headers, static_cast<goffset>(bytes.size()));
  PacedBody::Start(std::make_unique<PacedBody>(message, std::move(bytes), pace_), context_.get());
}

}  // namespace tarnivel::demo
