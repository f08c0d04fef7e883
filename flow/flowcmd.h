// The flow commands: waits, jumps to labels and files, jump lists with and
// without conditions, the guarded statement of &IF and flag assignment.
#pragma once

enum { ARG_BUFFER_SIZE = 260 };

// Reads one jump-list argument at position into buffer (ARG_BUFFER_SIZE
// bytes); returns where the next argument starts.
const char *ArgList_Next(const char *position, char *buffer);

void Cmd_WAIT();
void Cmd_GOTO();
void Cmd_GOTOTEXT();
void Cmd_JUMP();
void Cmd_JUMPTEXT();
void Cmd_CJUMP();
void Cmd_CJUMPTEXT();
void Cmd_IF();
void Cmd_PARAMETER();
