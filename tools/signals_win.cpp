// The tool's temporary files are removed when Ctrl+C, Ctrl+Break, closing
// the console window, logging off or shutting down ends it.
#include <windows.h>

#include "tool.h"

namespace tool {
namespace {
BOOL WINAPI OnControl(DWORD) {
  Cleanup_RemoveAll();
  return FALSE;  // the default handler then ends the process
}
}  // namespace

void Cleanup_OnSignals() { SetConsoleCtrlHandler(OnControl, TRUE); }

}  // namespace tool
