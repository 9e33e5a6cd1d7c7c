/*
 * Wraps dlopen handles so that only one owner holds each: moves hand the handle over and leave the
 * source empty, Close and the destructor unload, and KeepLoaded releases the handle without
 * unloading.
 */
#include "ukey/native_library.h"

#include <dlfcn.h>

#include <utility>

namespace tarnivel {

NativeLibrary::NativeLibrary(NativeLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

NativeLibrary& NativeLibrary::operator=(NativeLibrary&& other) noexcept {
  if (this != &other) {
    // The library held before is unloaded first; otherwise assigning over it would drop its handle
    // and leave it mapped.
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

NativeLibrary NativeLibrary::Open(const std::string& path, std::string* error) {
  dlerror();  // forget any earlier failure, so that the text below is this call's
  void* handle = dlopen(path.c_str(), RTLD_LAZY);
  if (handle == nullptr && error != nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "unknown error";
  }
  return NativeLibrary(handle);
}

void* NativeLibrary::Resolve(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, name);
}

void NativeLibrary::Close() {
  if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

void* NativeLibrary::KeepLoaded() { return std::exchange(handle_, nullptr); }

}  // namespace tarnivel
