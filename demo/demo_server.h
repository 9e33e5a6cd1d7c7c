// The demo's download server: serves the files of one folder over HTTP on the loopback
// interface, from a thread of its own. Package bodies can be sent slowly, piece by piece with
// their Content-Length announced, so that a download's progress can be seen.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "base/glib_handles.h"

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace tarnivel::demo {

struct Pace {
  size_t piece_bytes = 0;  // 0: the whole body at once
  unsigned interval_ms = 0;
};

class DemoServer {
 public:
  // Listens on 127.0.0.1 at a free port (or `port` when not 0) and serves `root`; throws
  // std::runtime_error when it cannot listen.
  explicit DemoServer(std::string root, Pace pace = {}, int port = 0);
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  // "http://127.0.0.1:PORT"
  std::string BaseUrl() const;
  int port() const { return port_; }
  int requests() const { return requests_.load(); }

 private:
  void Serve(SoupServerMessage* message, const char* path);

  const std::string root_;
  const Pace pace_;
  // Created and released on the server's own thread.
  GMainContextPtr context_;
  GMainLoopPtr loop_;
  GObjectPtr<SoupServer> server_;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// The file below `root` that the URL path `path` names, or empty text when it names none: no
// ".." or empty segments, nothing but regular files.
std::string ServedFile(const std::string& root, const std::string& path);

}  // namespace tarnivel::demo
