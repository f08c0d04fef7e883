// The command line's own words (help headings, the hint after a usage
// error) in the user's language.
#pragma once
#include <CLI/CLI.hpp>

namespace tool {
// Call before adding options and subcommands: they take the help flag,
// the formatter and the failure message from the app.
void TranslateUsage(CLI::App *app);
}  // namespace tool
