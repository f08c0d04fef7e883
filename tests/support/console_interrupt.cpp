// Presses Ctrl+C in the console of the process whose id is given, as a
// user at that console would: every process attached to it gets the
// event. A program cannot send Ctrl+C to a console other than its own, so
// this one leaves the console it was started with and joins the target's
// for the moment of the event.
//   console_interrupt PID
// Exit status 0 once the event was sent; 2 for a wrong command line, 3
// when the console could not be joined, 4 when the event was refused.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: console_interrupt PID\n");
    return 2;
  }
  DWORD pid = static_cast<DWORD>(strtoul(argv[1], nullptr, 10));
  FreeConsole();
  if (!AttachConsole(pid)) {
    fprintf(stderr, "console_interrupt: cannot attach to the console of %lu (error %lu)\n",
            static_cast<unsigned long>(pid), static_cast<unsigned long>(GetLastError()));
    return 3;
  }
  // The event reaches this process too, which must outlive the call.
  SetConsoleCtrlHandler(nullptr, TRUE);
  bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
  DWORD error = GetLastError();
  FreeConsole();
  if (sent) return 0;
  fprintf(stderr, "console_interrupt: the event was refused (error %lu)\n", static_cast<unsigned long>(error));
  return 4;
}
