// Placeholder until the read manager is built: compiles register nothing.
#include "state/readmanager.h"

void ReadManager_Register(int, const char *) {}
void ReadManager_Select(const char *) {}
