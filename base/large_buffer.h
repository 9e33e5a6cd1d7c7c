// Large buffers that are about to be written whole.
#pragma once

#include <cstddef>

namespace tarnivel {

// Buffers from this size on are mapped in before they are filled.
inline constexpr size_t kLargeBufferBytes = 1024 * 1024;

// Asks the kernel to map in the pages of [start, start + size) for writing, in one call. A fresh
// buffer of many megabytes otherwise takes one page fault per page as it is filled, and in a
// virtual machine each fault costs more than copying the page's bytes. Only an advice: a kernel
// older than 5.14 ignores it, and the faults happen as before.
void MapInForWriting(void* start, size_t size);

// Makes room for `size` bytes in `buffer` (a byte container with reserve() and data()), mapped
// in when it is large, so that the resize or the copy that follows runs without page faults.
template <typename Buffer>
void ReserveMappedIn(Buffer& buffer, size_t size) {
  buffer.reserve(size);
  if (size >= kLargeBufferBytes) MapInForWriting(buffer.data(), buffer.capacity());
}

}  // namespace tarnivel
