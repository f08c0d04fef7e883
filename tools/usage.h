// The command line before CLI11 sees it: every fault named in the order
// it was typed (an unknown subcommand or option with the nearest known one,
// a value an option refuses, an argument nobody takes), and the forms of
// -j that CLI11 cannot tell apart by itself.
#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace tool {

// Parses args (the command line after the program name, -W options already
// taken out) into app. false when the command is to end, with *status its
// exit status (help and --version: 0; usage errors: 2, all of them printed).
// The faults are found first in the order typed, values checked with each
// option's own validators; a missing required argument is left to CLI11,
// which names it after everything typed.
bool ParseCommandLine(CLI::App &app, std::vector<std::string> args, int *status);

// -j/--jobs: a count of 1 or more, or alone (no number after it) one job
// per processor. Add it with AddJobsOption; JobsCount gives 0 for "alone".
CLI::Option *AddJobsOption(CLI::App *cmd, std::string *jobs, const std::string &help);
int JobsCount(const std::string &jobs);

}  // namespace tool
