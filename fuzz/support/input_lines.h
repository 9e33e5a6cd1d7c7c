// Fuzz inputs that hold a short session: one request per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnivel::fuzzing {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The lines of `input` (without their line feeds), at most `max_lines` of them: longer sessions
// find nothing that shorter ones do not, and only slow the fuzzer down.
inline std::vector<std::string_view> SplitLines(std::string_view input, std::size_t max_lines) {
  std::vector<std::string_view> lines;
  while (!input.empty() && lines.size() < max_lines) {
    const std::size_t end = input.find('\n');
    lines.push_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace tarnivel::fuzzing
