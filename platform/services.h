// The engine-side services the compiler relies on: log, debug output, the
// archive that hands out scripts, and operating-system file handles.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "scenac.h"

void Log_Write(int level, const char *message);
void out_debug(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Archive service: a stream positioned at the entry, or null; the u32 at
// offset 36 of the 48-byte info block receives the entry's length.
enum { ARCHIVE_INFO_SIZE = 48, ARCHIVE_INFO_LENGTH = 36 };
FILE *Library_Open2(const char *name, void *info);
int Library_Close(FILE *stream);

// A scenario or macro name as a host path: on POSIX a "\" at a character
// boundary becomes "/". Writes at most cap bytes; false when it does not fit.
bool Path_FromScenarioName(const char *name, char *out, size_t cap);

// Operating-system file handles. Transfers retry short and interrupted
// calls; they return the number of bytes moved.
extern const ScenacHandle HANDLE_INVALID;
ScenacHandle Handle_OpenRead(const char *name);  // existing file, shared
bool Handle_Size(ScenacHandle h, uint64_t *size);
size_t Handle_Read(ScenacHandle h, void *buffer, size_t n);
size_t Handle_Write(ScenacHandle h, const void *buffer, size_t n);
bool Handle_Close(ScenacHandle h);
