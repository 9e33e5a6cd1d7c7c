#include "base/program_info.h"

#include <cstdio>
#include <string>

#include "tarnivel/deployment.h"

namespace tarnivel {
namespace {

// A full disk or a closed pipe is the caller's to hear about, as with any other output.
int WriteAnswer(std::string_view program, const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) == 0 && written) return 0;
  std::fprintf(stderr, "%.*s: cannot write to standard output\n", static_cast<int>(program.size()),
               program.data());
  return 1;
}

}  // namespace

std::optional<int> AnswerHelpOrVersion(int argc, char** argv, std::string_view program,
                                       std::string_view help) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") return WriteAnswer(program, std::string(help));
    if (argument == "--version") {
      return WriteAnswer(program, std::string(program) + " " + deployment::kVersion + "\n");
    }
  }
  return std::nullopt;
}

}  // namespace tarnivel
