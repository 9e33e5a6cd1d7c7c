// A loopback HTTP server (libsoup) running on its own thread, for catalogue and package tests.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/glib_handles.h"

typedef struct _SoupServer SoupServer;

namespace tarnivel::testing {

// A route whose headers give an ETag or a Last-Modified answers a request that presents the same
// value (If-None-Match, If-Modified-Since) with 304 and no body, as a caching server does.
struct HttpResponse {
  int status = 200;
  std::string body;
  std::map<std::string, std::string> headers;
  // Send the body chunked, without a Content-Length.
  bool chunked = false;
  // Send the body without a Content-Length and without chunks: its end is the connection's.
  bool until_close = false;
  // Wait this long before answering at all (a stalled server).
  int stall_ms = 0;
};

class HttpTestServer {
 public:
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // Serves `response` for GET `path` (unknown paths answer 404 with a small HTML page).
  void Route(const std::string& path, HttpResponse response);
  // "http://127.0.0.1:PORT" + path.
  std::string Url(const std::string& path) const;
  int port() const { return port_; }
  // How many requests `path` has received.
  int RequestCount(const std::string& path) const;
  // How many body bytes the answers to `path` carried (headers not counted).
  size_t BodyBytesSent(const std::string& path) const;

 private:
  void Serve(void* server_message, const std::string& path);

  mutable std::mutex mutex_;
  std::map<std::string, HttpResponse> routes_;
  std::map<std::string, int> request_counts_;
  std::map<std::string, size_t> body_bytes_;
  GMainContextPtr context_;
  GMainLoopPtr loop_;
  GObjectPtr<SoupServer> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace tarnivel::testing
