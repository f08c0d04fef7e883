// Sound commands: music, music stop, music looping, sound effects and the
// voice of the next text.
#pragma once
#include <cstdint>

void Cmd_SOUND();
void Cmd_SOUNDSTOP();
void Cmd_SOUND_CTRL();
void Cmd_SE();
void Cmd_VOICE();

