// Narration and speaker lines.
#pragma once
#include "source/token.h"

void Dialogue_CompileLine();
