// The compile entry point and the prologue of default settings.
#pragma once

void Code_WritePrologue();
