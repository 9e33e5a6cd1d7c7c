// A shared library loaded at run time: the key vendors' probe libraries and SKF drivers.
#pragma once

#include <string>

namespace tarnivel {

// Owns one dlopen handle; the library is closed when its owner goes or is reset.
class NativeLibrary {
 public:
  NativeLibrary() = default;
  ~NativeLibrary() { Close(); }
  NativeLibrary(NativeLibrary&& other) noexcept;
  NativeLibrary& operator=(NativeLibrary&& other) noexcept;
  NativeLibrary(const NativeLibrary&) = delete;
  NativeLibrary& operator=(const NativeLibrary&) = delete;

  // Loads `path` with lazy symbol binding. When it cannot be loaded the result is empty and
  // `error` (when given) receives the loader's explanation.
  static NativeLibrary Open(const std::string& path, std::string* error = nullptr);

  bool is_loaded() const { return handle_ != nullptr; }
  void* handle() const { return handle_; }

  // The address of an exported symbol; nullptr when the library is not loaded or does not
  // export it.
  void* Resolve(const char* name) const;
  template <typename Function>
  Function Symbol(const char* name) const {
    return reinterpret_cast<Function>(Resolve(name));
  }

  // Unloads the library now.
  void Close();
  // Gives up ownership without unloading: the library stays mapped for the rest of the process.
  // Returns the handle it held.
  void* KeepLoaded();

 private:
  explicit NativeLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace tarnivel
