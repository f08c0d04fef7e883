// The tool's temporary files are removed when a signal ends it.
#include <signal.h>

#include <cstring>

#include "tool.h"

namespace tool {
namespace {
void OnSignal(int sig) {
  Workers_EndOnSignal();
  Cleanup_RemoveAll();
  signal(sig, SIG_DFL);
  raise(sig);
}
}  // namespace

void Cleanup_OnSignals() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace tool
