// scenac: compile scenario scripts and look at the code they become.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/disasm.h"
#include "scenac.h"

namespace {
enum Exit { EXIT_CLEAN = 0, EXIT_SCRIPT = 1, EXIT_USAGE = 2 };

bool g_verbose;

void PrintMessage(const char *message, void *) { fprintf(stderr, "%s\n", message); }
void PrintDebug(const char *text) {
  if (g_verbose) fputs(text, stderr);
}
void PrintLog(int level, const char *message) {
  if (g_verbose) fprintf(stderr, "log %d: %s", level, message);
}

bool ReadFile(const std::string &path, std::vector<uint8_t> *out) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// Writes through a temporary file renamed into place, so a failure never
// leaves half a file.
bool WriteFileAtomic(const std::string &path, const uint8_t *data, size_t size) {
  std::string tmp = path + ".tmp";
  FILE *f = fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  ok = (fclose(f) == 0) && ok;
  if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) remove(tmp.c_str());
  return ok;
}

void PrintListing(const uint8_t *code, int32_t size) {
  char error[256] = "";
  auto visit = [](void *, const DisasmRecord *r) {
    char line[4096];
    Disasm_Format(r, line, sizeof line);
    puts(line);
  };
  if (!Disasm_Walk(code, size, visit, nullptr, error, sizeof error)) fprintf(stderr, "scenac: %s\n", error);
}
}  // namespace

int main(int argc, char **argv) {
  CLI::App app{"scenac: the scenario compiler"};
  app.require_subcommand(1);
  app.add_flag("-v,--verbose", g_verbose, "Show the library's debug output and log");

  std::string script, macro, output;
  bool prologue = false, listing = false;
  CLI::App *compile = app.add_subcommand("compile", "Compile a scenario script");
  compile->add_option("script", script, "Scenario script (Shift_JIS)")->required();
  compile->add_option("-m,--macro", macro, "Macro file");
  compile->add_flag("--prologue", prologue, "Begin the code with the default-settings prologue");
  compile->add_option("-o,--output", output, "Write the code to this file");
  compile->add_flag("--listing", listing, "Print the code as a listing");

  std::string codeFile;
  CLI::App *dump = app.add_subcommand("dump", "Print a code file as a listing");
  dump->add_option("code", codeFile, "Code file written by compile -o")->required();

  CLI11_PARSE(app, argc, argv);
  Scenac_SetDebugWriter(PrintDebug);
  Scenac_SetLogWriter(PrintLog);
  Error_SetCallbackFunc(PrintMessage, nullptr);

  if (*compile) {
    const uint8_t *code = Compile_Create(script.c_str(), macro.c_str(), prologue ? 1 : 0);
    if (!code) return EXIT_SCRIPT;
    int32_t size = ScenarioCode_GetSize();
    if (!output.empty() && !WriteFileAtomic(output, code, static_cast<size_t>(size))) {
      fprintf(stderr, "scenac: cannot write %s\n", output.c_str());
      return EXIT_USAGE;
    }
    if (listing || output.empty()) PrintListing(code, size);
    return EXIT_CLEAN;
  }
  std::vector<uint8_t> bytes;
  if (!ReadFile(codeFile, &bytes)) {
    fprintf(stderr, "scenac: cannot read %s\n", codeFile.c_str());
    return EXIT_USAGE;
  }
  PrintListing(bytes.data(), static_cast<int32_t>(bytes.size()));
  return EXIT_CLEAN;
}
