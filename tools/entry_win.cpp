// The tool's entry on Windows. The command line is read as UTF-16 and
// handed on in UTF-8, so that any file name reaches the tool (the narrow
// arguments would hold only what the ANSI code page can write), and
// without the runtime's wildcard expansion, which POSIX shells do instead.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "i18n.h"
#include "tool.h"
#include "worker.h"

namespace {
// Text reaches a console in UTF-8 and everything else as the same bytes
// the POSIX build writes: line ends are not rewritten.
// The console keeps its code page after the tool ends: the user's is put back.
UINT g_consoleCodePage;
void RestoreConsole() { SetConsoleOutputCP(g_consoleCodePage); }

void SetUpStreams() {
  DWORD mode;
  bool console = false;
  for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
    console |= GetConsoleMode(GetStdHandle(which), &mode) != 0;
  if (console && (g_consoleCodePage = GetConsoleOutputCP()) != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
    atexit(RestoreConsole);
  for (int fd : {0, 1, 2}) _setmode(fd, _O_BINARY);
}
}  // namespace

int main() {
  int argc = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!wide) return 2;
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(winposix::Narrow(wide[i]));
  LocalFree(wide);
  SetUpStreams();
  if (args.size() == 5 && args[1] == "--worker" && args[3] == "--lang") {
    i18n::Language language;
    if (i18n::Parse(args[4], &language)) i18n::SetLanguage(language);
    tool::SetUpCompiles();
    // A worker writes outputs too, and shares the console of the build
    // that started it: the same Ctrl+C removes its temporary files.
    tool::Cleanup_OnSignals();
    return tool::RunWorkerProcess(args[2]);
  }
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return tool::ToolMain(argc, argv.data());
}
