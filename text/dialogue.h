// Narration and speaker lines.
#pragma once
#include <cstddef>
#include <cstdint>

#include "source/token.h"

enum { DIALOGUE_PIECE_SIZE = 2048, DIALOGUE_NAME_SIZE = 260 };

// Compiles the current line, whose first token is a word or a speaker word.
void Dialogue_CompileLine();

// Compiles token and the rest of its line as text pieces, wrapped in corner
// brackets when brackets is non-zero; 1 when a text piece was written.
int Dialogue_CompileText(Token *token, int brackets);

// Compiles a speaker line from its "#" token; 1 when it reached its end
// without an error.
int Dialogue_CompileSpeaker(Token *token);

// The speaker name for name (the token after "#" and an optional "0"):
// "1" and "2" stand for the player names. out holds DIALOGUE_NAME_SIZE bytes.
void Dialogue_ResolveSpeakerName(const char *name, char *out);

// Copies in to out (cap bytes, NUL included), a break mark "$e"/"$E"
// becoming a line feed and any other "$" dropped.
// Returns the length written (without the NUL).
size_t Dialogue_ConvertBreaks(char *out, const char *in, size_t cap);

