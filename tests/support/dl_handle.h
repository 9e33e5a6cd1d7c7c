// Owner of a dlopen handle, for tests that look at which libraries the process has mapped.
#pragma once

#include <dlfcn.h>

#include <memory>

namespace tarnivel::testing {

struct DlClose {
  void operator()(void* handle) const { dlclose(handle); }
};
using DlHandlePtr = std::unique_ptr<void, DlClose>;

}  // namespace tarnivel::testing
