// A key-family probe library for tests. "GetKeyType" answers the number in the file named like
// the library file with ".answer" appended (no file: 0xFFFFFFFF, no key), and appends one line
// to the file with ".calls" appended, so a test sees which probes were asked.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string LibraryPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LibraryPath), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  return info.dli_fname;
}

}  // namespace

extern "C" std::uint32_t GetKeyType() {
  const std::string path = LibraryPath();
  std::ofstream(path + ".calls", std::ios::app) << "GetKeyType\n";
  std::ifstream answer_file(path + ".answer");
  std::string answer;
  if (!(answer_file >> answer)) return 0xFFFFFFFF;
  return static_cast<std::uint32_t>(std::strtoul(answer.c_str(), nullptr, 0));
}
