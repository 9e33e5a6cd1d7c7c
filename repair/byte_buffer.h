// A growable byte buffer for whole download bodies, kept in an anonymous memory file (memfd).
// Appending copies into the file's pages inside the kernel: the body never needs a growing user
// buffer (no doubling, no copy on growth), so a body of N bytes holds about N bytes of memory, and
// saving it to a file is a kernel-side copy as well. The bytes can still be read as a view.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace tarnivel {

class ByteBuffer {
 public:
  ByteBuffer();
  ~ByteBuffer();
  ByteBuffer(ByteBuffer&&) noexcept;
  ByteBuffer& operator=(ByteBuffer&&) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  size_t size() const { return size_; }

  // Adds `bytes` at the end; false when memory is exhausted (the contents are then unchanged).
  bool Append(std::string_view bytes);
  // Empties the buffer and gives its memory back.
  void Clear();

  // The contents, mapped read-only; valid until the next Append or Clear. Empty when the contents
  // cannot be mapped.
  std::string_view view() const;

  // Writes the whole contents to `fd` at its current position; false on any write error.
  bool WriteTo(int fd) const;

 private:
  struct Storage;
  std::unique_ptr<Storage> storage_;
  size_t size_ = 0;
};

}  // namespace tarnivel
