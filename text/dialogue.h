// Narration and speaker lines.
#pragma once
#include "source/token.h"

void Dialogue_CompileLine();

// Compiles token and the rest of its line as text pieces, wrapped in corner
// brackets when brackets is non-zero; 1 when a text piece was written.
int Dialogue_CompileText(Token *token, int brackets);
