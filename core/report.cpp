#include "core/report.h"

namespace {
CompileListener *g_listener;
}

void Compile_SetListener(CompileListener *listener) { g_listener = listener; }

CompileListener *Compile_Listener() { return g_listener; }
