// `scenac lsp`: the language server editors start, speaking the Language
// Server Protocol over standard input and output.
#pragma once
#include <string>

namespace CLI {
class App;
}

namespace lsp {

struct ServerOptions {
  // A change waits this long for the next keystroke; changes that arrive
  // while a compile runs are taken together in any case.
  int debounceMs = 5;
};

// Serves one client on the two descriptors until it says exit or goes away.
// Returns the exit status: 0 after shutdown and exit, 1 otherwise.
int Serve(int in, int out, const ServerOptions &options);

// The subcommand's registration and run, for the tool's main.
CLI::App *AddCommand(CLI::App &app, ServerOptions *options);
int Run(const ServerOptions &options);

}  // namespace lsp
