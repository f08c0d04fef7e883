// The two player names that script text can insert (exported in scenac.h).
#pragma once
#include "scenac.h"

enum { NAME_SIZE = 32 };  // a slot: at most 31 bytes and the NUL
