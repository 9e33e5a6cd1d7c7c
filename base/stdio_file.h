// Owner of a C stdio stream.
#pragma once

#include <cstdio>
#include <memory>

namespace tarnivel {

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

}  // namespace tarnivel
