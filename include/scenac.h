/* scenac: the scenario compiler and game-state library.
 * All strings are Shift_JIS (code page 932) byte strings. */
#ifndef SCENAC_H
#define SCENAC_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(SCENAC_BUILDING)
#define SCENAC_API __declspec(dllexport)
#else
#define SCENAC_API __declspec(dllimport)
#endif
typedef void *ScenacHandle; /* an operating-system file handle (HANDLE) */
#else
#define SCENAC_API __attribute__((visibility("default")))
typedef int ScenacHandle; /* an operating-system file handle (descriptor) */
#endif

/* ---- version ---- */

/* The library's semantic version: a new major version changes the exports
 * (and the SONAME), a minor one adds to them, a patch fixes behaviour. */
#define SCENAC_VERSION_MAJOR 0
#define SCENAC_VERSION_MINOR 1
#define SCENAC_VERSION_PATCH 0
#define SCENAC_VERSION_STRING "0.1.0"
/* One number for comparisons: major * 10000 + minor * 100 + patch. */
#define SCENAC_VERSION (SCENAC_VERSION_MAJOR * 10000 + SCENAC_VERSION_MINOR * 100 + SCENAC_VERSION_PATCH)

/* ---- compiling ---- */

/* Receives every message text (valid during the call) with the user value. */
typedef void (*ScenacMessageCallback)(const char *message, void *user);

/* Compiles a scenario; the code buffer's address, or null when any error was counted. */
SCENAC_API const uint8_t *Compile_Create(const char *scenarioName, const char *macroFileName,
                                         int32_t withPrologue);
/* Installs the message callback and its user value; null sends messages to debug output. */
SCENAC_API void Error_SetCallbackFunc(ScenacMessageCallback callback, void *user);
/* The code buffer (2 MiB, fixed address). */
SCENAC_API const uint8_t *ScenarioCode_GetScenarioCodeMemory(void);
/* The number of code bytes the last compile wrote. */
SCENAC_API int32_t ScenarioCode_GetSize(void);

/* ---- player names ---- */

/* Sets the first name (which non-zero) or the second; cut to 31 bytes. Returns the slot. */
SCENAC_API char *Name_Set(const char *name, int which);
/* Copies both names into 32-byte buffers; returns second. */
SCENAC_API char *Name_Get(char *first, char *second);
/* Empties both names; returns 0. */
SCENAC_API int Name_Release(void);

/* ---- read marks ---- */

/* Opens the read-mark table (releasing an open one) and reads ".\label.dat" if present; 0. */
SCENAC_API int32_t ReadManager_SystemOpen(void);
/* Releases every record and the table; no record is current afterwards; 0. */
SCENAC_API int32_t ReadManager_SystemClose(void);
/* Writes every record at the handle's position; 1, or 0 when a write failed. */
SCENAC_API int32_t ReadManager_Save(ScenacHandle file);
/* The current scenario's mark at index; 0 outside its marks or with no current scenario. */
SCENAC_API int32_t ReadManager_IsRead(int32_t index);
/* Stores value at index in the current scenario's marks; nothing outside them. */
SCENAC_API void ReadManager_SetRead(int32_t index, int32_t value);
/* The current scenario's number of marks, 0 with none current. */
SCENAC_API int32_t ReadManager_GetSize(void);

/* ---- labels ---- */

/* Receives a label's name (the table's copy) and code address; the result is ignored. */
typedef int (*ScenacLabelCallback)(const char *name, int32_t address);

/* Releases any open label table and opens an empty one; its handle, or 0 when none could be made. */
SCENAC_API intptr_t Label_Init(void);
/* Releases the label table and every label; nothing with no table open. */
SCENAC_API void Label_Delete(void);
/* Calls callback for every label in order of creation (address 0 while only jumped to). */
SCENAC_API void Label_Enum(ScenacLabelCallback callback);

/* ---- flags ---- */

/* Receives a flag's name (the table's copy) and current value; the result is ignored. */
typedef int (*ScenacFlagCallback)(const char *name, int32_t value);

/* Releases any open flag table and opens an empty one; 1, or 0 when none could be made. */
SCENAC_API int32_t Flag_Init(void);
/* Releases the flag table and every flag; nothing with no table open. */
SCENAC_API void Flag_Release(void);
/* The flag's value-cell address, creating the flag (value 0) when missing; 0 on failure. */
SCENAC_API intptr_t Flag_Add(const char *name);
/* The flag's value cell, or null when there is no such flag. */
SCENAC_API int32_t *Flag_GetVal(const char *name);
/* Stores value in an existing flag and returns its cell; null (creating nothing) otherwise. */
SCENAC_API int32_t *Flag_SetVal(const char *name, int32_t value);
/* Calls callback for every flag with its current value. */
SCENAC_API void Flag_Enum(ScenacFlagCallback callback);
/* Writes the global ("g_") flags at the handle's position. */
SCENAC_API void Flag_GlobalSave(ScenacHandle file);
/* Merges a global flag file into the table (opening one if none is); the stored count. */
SCENAC_API int32_t Flag_GlobalLoad(ScenacHandle file);
/* Writes the flags that are not global to a binary stream. */
SCENAC_API void Flag_Save(FILE *stream);
/* Re-creates the table from a flag file; the stored count. */
SCENAC_API int32_t Flag_Load(FILE *stream);

/* ---- platform hooks for the host ---- */

/* Opens a scenario by name; fills the 48-byte info block (u32 at +36 = length). */
typedef FILE *(*ScenacArchiveOpen)(const char *name, void *info);
typedef int (*ScenacArchiveClose)(FILE *stream);
typedef void (*ScenacLogWriter)(int level, const char *message);
typedef void (*ScenacDebugWriter)(const char *text);

/* Replaces the archive service; nulls restore plain files. */
SCENAC_API void Scenac_SetArchive(ScenacArchiveOpen open, ScenacArchiveClose close);
/* Replaces the log writer (default: standard error); null restores it. */
SCENAC_API void Scenac_SetLogWriter(ScenacLogWriter writer);
/* Replaces the debug-output writer (default: stderr; OutputDebugStringA on Windows); null restores it. */
SCENAC_API void Scenac_SetDebugWriter(ScenacDebugWriter writer);

#ifdef __cplusplus
}
#endif

#endif
