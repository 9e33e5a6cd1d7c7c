// The prompt's default text split at "%": the parts joined with "%" give the text back, and no
// part holds a "%".
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/support/input_lines.h"
#include "shell/prompt_channel.h"

using tarnivel::SplitPromptArguments;

namespace {

// Puts "%" only between parts, never after the last, so {"a", "", "b"} joins to "a%%b".
std::string JoinParts(const std::vector<std::string>& parts) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += '%';
    joined += parts[i];
  }
  return joined;
}

// Aborting is how a broken property shows up as a crash the fuzzer keeps.
void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(tarnivel::fuzzing::AsText(data, size));
  const std::vector<std::string> parts = SplitPromptArguments(text);
  // There is one more part than there are "%" signs: "a%b%" has two signs and must give three
  // parts, the last one empty.
  Require(parts.size() == static_cast<std::size_t>(std::count(text.begin(), text.end(), '%')) + 1);
  Require(JoinParts(parts) == text);
  for (const std::string& part : parts) Require(part.find('%') == std::string::npos);

  // A prompt with no default text splits like empty text, into one empty part.
  Require(SplitPromptArguments(std::nullopt) == std::vector<std::string>{""});
  return 0;
}
