// Shell completion and the manual's command list, both read off the tool's
// own option table, so neither can drift from what the tool accepts.
#pragma once
#include <CLI/CLI.hpp>
#include <ostream>

namespace tool {

// A bash completion function for every subcommand and option of app.
void WriteBashCompletion(const CLI::App &app, std::ostream &out);
// The full names of the subcommands, one a line ("flags show" for nested ones).
void WriteCommandList(const CLI::App &app, std::ostream &out);

}  // namespace tool
