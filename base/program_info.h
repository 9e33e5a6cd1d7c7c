// --help and --version, answered alike by every executable of the package and before anything
// else starts: asking a program what it is must not open a display, ask for a password or create
// the user's data folder.
#pragma once

#include <optional>
#include <string_view>

namespace tarnivel {

// When the command line holds --help or --version (the first of them counts), writes `help` or
// "PROGRAM VERSION" (the package's version) on standard output and returns the exit status: 0, or
// 1 when the answer could not be written. Otherwise no value: the program goes on.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv, std::string_view program,
                                       std::string_view help);

}  // namespace tarnivel
