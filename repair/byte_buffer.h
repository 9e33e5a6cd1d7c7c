// A growable byte buffer for whole download bodies. It grows in small steps through realloc, which
// for large blocks remaps pages instead of copying, so a body of N bytes costs about N bytes of
// memory rather than the up to 2N of a doubling container.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace tarnivel {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&&) noexcept = default;
  ByteBuffer& operator=(ByteBuffer&&) noexcept = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  const char* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  std::string_view view() const { return {bytes_.get(), size_}; }

  // Makes room for at least `capacity` bytes in total; false when memory is exhausted (the
  // contents are then unchanged).
  bool Reserve(size_t capacity);
  // Makes room for at least one more byte, growing by a fraction of the current size.
  bool GrowForMore();
  // The free space after the contents, and how many bytes of it were filled.
  char* tail() { return bytes_.get() + size_; }
  size_t spare() const { return capacity_ - size_; }
  void Commit(size_t filled) { size_ += filled; }

  bool Append(std::string_view bytes);
  void Clear();

 private:
  struct FreeDeleter {
    void operator()(char* bytes) const { std::free(bytes); }
  };

  std::unique_ptr<char, FreeDeleter> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace tarnivel
