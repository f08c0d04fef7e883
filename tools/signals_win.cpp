// The tool's temporary files are removed when Ctrl+C, Ctrl+Break, closing
// the console window, logging off or shutting down ends it.
#include <windows.h>

#include "tool.h"

namespace tool {
namespace {
// The status a Windows program ends with on Ctrl+C (STATUS_CONTROL_C_EXIT).
const UINT INTERRUPTED = 0xC000013A;

BOOL WINAPI OnControl(DWORD) {
  // No new temporary file from here on, and none half noted.
  winposix::StopAtControlEvent();
  Cleanup_RemoveAll();
  // Ended here rather than by the default handler, whose status is not
  // the same on every system (some give 0): an interrupted run never
  // passes for a successful one.
  ExitProcess(INTERRUPTED);
  return TRUE;
}
}  // namespace

void Cleanup_OnSignals() { SetConsoleCtrlHandler(OnControl, TRUE); }

}  // namespace tool
