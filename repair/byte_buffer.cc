#include "repair/byte_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>

namespace tarnivel {
namespace {

// Small steps keep the unused tail at most an eighth of the body; realloc of large blocks moves
// pages rather than bytes, so the extra steps cost little.
constexpr size_t kMinimumGrowth = 256 * 1024;
constexpr size_t kGrowthDivisor = 8;

void PrefaultRange(char* start, size_t size) {
  const uintptr_t page = 4096;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + size) & ~(page - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, 23);
}

}  // namespace

bool ByteBuffer::Reserve(size_t capacity) {
  if (capacity <= capacity_) return true;
  void* grown = std::realloc(bytes_.get(), capacity);
  if (grown == nullptr) return false;
  (void)bytes_.release();
  bytes_.reset(static_cast<char*>(grown));
  PrefaultRange(bytes_.get() + capacity_, capacity - capacity_);
  capacity_ = capacity;
  return true;
}

bool ByteBuffer::GrowForMore() {
  if (spare() > 0) return true;
  const size_t growth = std::max(kMinimumGrowth, capacity_ / kGrowthDivisor);
  if (capacity_ > SIZE_MAX - growth) return false;
  return Reserve(capacity_ + growth);
}

bool ByteBuffer::Append(std::string_view bytes) {
  if (bytes.size() > spare()) {
    const size_t needed = size_ + bytes.size();
    if (needed < size_) return false;
    const size_t step = std::max(kMinimumGrowth, capacity_ / kGrowthDivisor);
    if (!Reserve(std::max(needed, capacity_ + step)) && !Reserve(needed)) return false;
  }
  if (!bytes.empty()) std::memcpy(tail(), bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

void ByteBuffer::Clear() {
  bytes_.reset();
  size_ = 0;
  capacity_ = 0;
}

}  // namespace tarnivel
