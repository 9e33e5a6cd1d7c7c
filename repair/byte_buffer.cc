/*
 * Keeps the buffer's bytes in an anonymous memory file: Append writes at the current end with
 * pwrite, view maps the file read-only on demand and keeps that mapping until the size changes,
 * and WriteTo copies the file with sendfile. The storage is created on the first non-empty Append
 * and dropped by Clear.
 */
#include "repair/byte_buffer.h"

#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"

namespace tarnivel {
namespace {

// Owns one read-only mapping and unmaps it when it is replaced, reset or destroyed; a null address
// means nothing is mapped.
class Mapping {
 public:
  Mapping() = default;
  Mapping(void* address, size_t size) : address_(address), size_(size) {}
  ~Mapping() { Reset(); }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  void Reset() {
    if (address_ != nullptr) munmap(address_, size_);
    address_ = nullptr;
    size_ = 0;
  }
  void Take(void* address, size_t size) {
    Reset();
    address_ = address;
    size_ = size;
  }
  const char* data() const { return static_cast<const char*>(address_); }
  size_t size() const { return size_; }

 private:
  void* address_ = nullptr;
  size_t size_ = 0;
};

bool WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin.
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

struct ByteBuffer::Storage {
  UniqueFd file{memfd_create("tarnivel-download", MFD_CLOEXEC)};
  Mapping mapping;
};

ByteBuffer::ByteBuffer() = default;
ByteBuffer::~ByteBuffer() = default;
ByteBuffer::ByteBuffer(ByteBuffer&&) noexcept = default;
ByteBuffer& ByteBuffer::operator=(ByteBuffer&&) noexcept = default;

bool ByteBuffer::Append(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (!storage_) storage_ = std::make_unique<Storage>();
  // A memory file that could not be created fails every Append.
  if (storage_->file.get() < 0) return false;
  // The old mapping covers only the old size; dropping it makes view map again at the new size.
  storage_->mapping.Reset();
  if (pwrite(storage_->file.get(), bytes.data(), bytes.size(), static_cast<off_t>(size_)) ==
      static_cast<ssize_t>(bytes.size())) {
    size_ += bytes.size();
    return true;
  }
  // A partial write (memory exhausted) is taken back, so the contents stay as they were.
  (void)ftruncate(storage_->file.get(), static_cast<off_t>(size_));
  return false;
}

void ByteBuffer::Clear() {
  storage_.reset();
  size_ = 0;
}

std::string_view ByteBuffer::view() const {
  if (size_ == 0 || !storage_) return {};
  Mapping& mapping = storage_->mapping;
  // Mapped again only when the size differs, so repeated views between Appends share one mapping.
  if (mapping.size() != size_) {
    void* address = mmap(nullptr, size_, PROT_READ, MAP_SHARED, storage_->file.get(), 0);
    if (address == MAP_FAILED) return {};
    mapping.Take(address, size_);
  }
  return {mapping.data(), mapping.size()};
}

bool ByteBuffer::WriteTo(int fd) const {
  if (size_ == 0) return true;
  off_t offset = 0;
  while (static_cast<size_t>(offset) < size_) {
    const ssize_t n =
        sendfile(fd, storage_->file.get(), &offset, size_ - static_cast<size_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // sendfile moves offset forward itself.
    if (n > 0) continue;
    if (n == 0) return false;
    // Targets sendfile cannot write to get the bytes through a mapping instead.
    if (errno != EINVAL && errno != ENOSYS) return false;
    const std::string_view rest = view().substr(static_cast<size_t>(offset));
    // A view shorter than what is left counts as a failure.
    return rest.size() == size_ - static_cast<size_t>(offset) &&
           WriteAll(fd, rest.data(), rest.size());
  }
  return true;
}

}  // namespace tarnivel
