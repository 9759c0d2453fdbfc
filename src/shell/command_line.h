// The command-line options, answered before any window exists (no display
// needed): --version, --help (-h) and --data-dir. Any other argument is left
// to Qt and the program starts as usual.
#pragma once

#include <optional>
#include <string>

namespace quillo::ui {

// What `quillo --help` prints: Chinese, then English, UTF-8.
std::string CommandLineHelp();

// Answers the first of the options above found in `argv` and returns the
// exit code; nothing when the program should start.
std::optional<int> AnswerCommandLine(int argc, char** argv);

}  // namespace quillo::ui
