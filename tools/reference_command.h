/*
 * Declares the pair that registers the reference subcommand and runs it.
 */
#pragma once

namespace CLI {
class App;
}

namespace tool {
CLI::App *AddReferenceCommand(CLI::App &app, bool *json);
int RunReference(bool json);
}  // namespace tool
