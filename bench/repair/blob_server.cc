// A minimal loopback HTTP server for the download benchmark: every GET is answered with the same
// body of N MiB, announced with Content-Length and sent with sendfile(), so that the server costs
// next to nothing and the clients compared are what is measured.
//
//   blob_server MIB   -> prints the port, then serves until killed
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/unique_fd.h"

namespace {

using tarnivel::UniqueFd;

// Builds the body in an anonymous memory file so sendfile serves it from memory; a 1 MiB pattern
// block is written repeatedly, the last write cut short, and any failure returns an empty
// UniqueFd.
UniqueFd MakeBody(size_t size) {
  UniqueFd fd(memfd_create("blob", 0));
  if (!fd || ftruncate(fd.get(), static_cast<off_t>(size)) != 0) return UniqueFd();
  std::vector<char> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + (i >> 9));
  for (size_t written = 0; written < size;) {
    const ssize_t n = pwrite(fd.get(), block.data(), std::min(block.size(), size - written),
                             static_cast<off_t>(written));
    if (n <= 0) return UniqueFd();
    written += static_cast<size_t>(n);
  }
  return fd;
}

// Reads until the blank line that ends the request head, ignoring its content; false if the client
// closes or errors first.
bool ReadRequestHead(int client) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = read(client, buffer, sizeof buffer);
    if (n <= 0) return false;
    head.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void Serve(UniqueFd client, int body, size_t size) {
  if (ReadRequestHead(client.get())) {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
        "Content-Length: " +
        std::to_string(size) + "\r\nConnection: close\r\n\r\n";
    if (write(client.get(), head.data(), head.size()) == static_cast<ssize_t>(head.size())) {
      off_t offset = 0;
      // sendfile advances offset itself and may send less than asked, so it loops until the whole
      // size has gone or a call sends nothing or fails.
      while (static_cast<size_t>(offset) < size) {
        if (sendfile(client.get(), body, &offset, size - static_cast<size_t>(offset)) <= 0) break;
      }
    }
  }
  // Half-closes the socket so the client sees end of stream even after a failure; the descriptor
  // closes when client goes out of scope.
  shutdown(client.get(), SHUT_WR);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: blob_server MIB\n");
    return 2;
  }
  // MIB is shifted into bytes: 4 gives 4194304.
  const size_t size = std::strtoull(argv[1], nullptr, 10) << 20;
  const UniqueFd body = MakeBody(size);
  const UniqueFd listener(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 left in the address asks the kernel for a free port, which getsockname then reads back
  // for printing.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (!body || bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener.get(), 16) != 0 ||
      getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("blob_server");
    return 1;
  }
  std::printf("%d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  for (;;) {
    UniqueFd client(accept(listener.get(), nullptr, nullptr));
    // Each connection is served on a detached thread that owns its socket; the body descriptor
    // stays open because main never returns.
    if (client) std::thread(Serve, std::move(client), body.get(), size).detach();
  }
}
