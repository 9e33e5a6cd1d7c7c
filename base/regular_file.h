// Reading a whole regular file without ever waiting on anything else.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "base/large_buffer.h"
#include "base/unique_fd.h"

namespace tarnivel {

enum class FileRead { kNotRead, kRead, kCutShort };

// Opens `path` for reading when it is a regular file (symbolic links followed), and stores its
// status in `info`. The open never waits: a FIFO or a device in its place is opened without
// blocking (never as a controlling terminal) and then refused, unread. Invalid otherwise.
inline UniqueFd OpenRegularFile(const std::string& path, struct stat& info) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return UniqueFd();
  return fd;
}

// Reads the file at `path` into `contents` (a byte buffer with resize() and data()) when it is a
// regular file of 1 to `max_bytes` bytes. The file is opened without blocking, so that a FIFO or
// a device in its place is neither waited for nor read. kCutShort when the file shrank while it
// was read; `contents` then holds what was read.
template <typename Buffer>
FileRead ReadRegularFile(const std::string& path, size_t max_bytes, Buffer& contents) {
  struct stat info {};
  const UniqueFd fd = OpenRegularFile(path, info);
  if (!fd || info.st_size <= 0 || static_cast<unsigned long long>(info.st_size) > max_bytes) {
    return FileRead::kNotRead;
  }
  const auto size = static_cast<size_t>(info.st_size);
  if constexpr (requires { contents.reserve(size); }) ReserveMappedIn(contents, size);
  contents.resize(size);
  size_t filled = 0;
  while (filled < size) {
    const ssize_t n = read(fd.get(), contents.data() + filled, size - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += static_cast<size_t>(n);
  }
  contents.resize(filled);
  return filled == size ? FileRead::kRead : FileRead::kCutShort;
}

}  // namespace tarnivel
