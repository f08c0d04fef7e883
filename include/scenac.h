/* scenac: the scenario compiler and game-state library.
 * All strings are Shift_JIS (code page 932) byte strings. Everything runs on
 * the caller's thread, one call at a time; the library has no threads or
 * locks. Start-up order: Flag_Init (or Flag_Load), Label_Init,
 * ReadManager_SystemOpen, then optionally Error_SetCallbackFunc and Name_Set;
 * shutdown: ReadManager_SystemClose, Flag_Release, Label_Delete, Name_Release.
 * scenac_records.h describes the records of the code; docs/engine.md is the
 * guide. */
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

/* Receives every message text (valid only during the call) with the user
 * value. It runs inside Compile_Create and must not compile again or call
 * any other function of the library that changes its state. */
typedef void (*ScenacMessageCallback)(const char *message, void *user);

/* Compiles the scenario file (through the archive hook, plain files by
 * default; a name ending in .scz is unscrambled) with the macro file (null or
 * missing: a notice, no macros), prologue records first when withPrologue is
 * non-zero. Needs the flag table, label table (Label_Init before each compile)
 * and read manager open. Returns the code buffer's address, or null when any
 * error was counted (each reported through the message callback); the code of
 * a failed compile is not to be run. The code stays valid until the next
 * compile, and its flag addresses until the flag table is released or
 * re-created (Flag_Init, Flag_Load, Flag_Release). Registers the scenario's
 * read marks and makes them current, also after errors; a missing file
 * changes neither the code nor the current marks. */
SCENAC_API const uint8_t *Compile_Create(const char *scenarioName, const char *macroFileName,
                                         int32_t withPrologue);
/* Installs the message callback and its user value for the following
 * compiles; null sends messages to the debug output. May be called at any
 * time outside a compile. */
SCENAC_API void Error_SetCallbackFunc(ScenacMessageCallback callback, void *user);
/* The code buffer: 2 MiB at a fixed address for the library's lifetime,
 * holding the last compile's code (ScenarioCode_GetSize bytes of it). */
SCENAC_API const uint8_t *ScenarioCode_GetScenarioCodeMemory(void);
/* The number of code bytes the last compile wrote (0 before any). */
SCENAC_API int32_t ScenarioCode_GetSize(void);

/* ---- player names ---- */

/* Sets the first player name ($1, speaker #1) when which is non-zero, else
 * the second ($2, #2); a longer name is cut to 31 bytes (never inside a
 * character), null empties it. Compiles after it insert the new name.
 * Returns the library's slot, valid for the library's lifetime. */
SCENAC_API char *Name_Set(const char *name, int which);
/* Copies both names into 32-byte buffers (either may be null); returns second. */
SCENAC_API char *Name_Get(char *first, char *second);
/* Empties both names; returns 0. */
SCENAC_API int Name_Release(void);

/* ---- read marks ---- */

/* Opens the read-mark table (releasing an open one) and reads ".\label.dat"
 * of the current folder if present (a missing or damaged file leaves what
 * could be read, silently). Call once before the first compile; returns 0. */
SCENAC_API int32_t ReadManager_SystemOpen(void);
/* Releases every record and the table; no record is current afterwards;
 * the mark functions then answer 0 or do nothing. Returns 0. */
SCENAC_API int32_t ReadManager_SystemClose(void);
/* Writes every scenario's marks at the handle's position (the format of
 * label.dat); neither opens nor closes it. 1, or 0 when a write failed. */
SCENAC_API int32_t ReadManager_Save(ScenacHandle file);
/* The mark at index of the scenario compiled last (a read-mark record's
 * number); 0 outside its marks or with no current scenario. */
SCENAC_API int32_t ReadManager_IsRead(int32_t index);
/* Stores value (0 means unread) at index in the current scenario's marks;
 * does nothing outside them or with no current scenario. */
SCENAC_API void ReadManager_SetRead(int32_t index, int32_t value);
/* The current scenario's number of marks (from its first compile), 0 with
 * none current. */
SCENAC_API int32_t ReadManager_GetSize(void);

/* ---- labels ---- */

/* Receives a label's name (the table's copy, valid during the call) and code
 * address; the result is ignored. It must not call the label functions. */
typedef int (*ScenacLabelCallback)(const char *name, int32_t address);

/* Releases any open label table and opens an empty one. Call before every
 * compile: labels of an earlier compile would otherwise be "already defined".
 * Returns its handle, or 0 when none could be made. */
SCENAC_API intptr_t Label_Init(void);
/* Releases the label table and every label; nothing with no table open. */
SCENAC_API void Label_Delete(void);
/* Calls callback for every label of the table in order of first
 * appearance: defined ones with their code offset, ones only jumped to with 0. */
SCENAC_API void Label_Enum(ScenacLabelCallback callback);

/* ---- flags ---- */

/* Receives a flag's name (the table's copy) and current value; the result is
 * ignored. It must not add flags or change the table. */
typedef int (*ScenacFlagCallback)(const char *name, int32_t value);

/* Releases any open flag table and opens an empty one. Code compiled before
 * it holds released flag addresses: compile again before running it.
 * Returns 1, or 0 when no table could be made (the table is then closed). */
SCENAC_API int32_t Flag_Init(void);
/* Releases the flag table and every flag (all cells and names become
 * invalid); nothing with no table open. */
SCENAC_API void Flag_Release(void);
/* The flag's value-cell address, creating the flag (value 0) when missing;
 * 0 with no table open or when memory runs out. Valid until the table is
 * released or re-created. */
SCENAC_API intptr_t Flag_Add(const char *name);
/* The flag's value cell (read and write the int32_t through it), or null
 * when there is no such flag or no table. The cell is the one the code's
 * records carry; it stays valid until the table is released or re-created. */
SCENAC_API int32_t *Flag_GetVal(const char *name);
/* Stores value in an existing flag and returns its cell; null (creating
 * nothing) when there is no such flag or no table. */
SCENAC_API int32_t *Flag_SetVal(const char *name, int32_t value);
/* Calls callback for every flag with its current value, in no fixed order. */
SCENAC_API void Flag_Enum(ScenacFlagCallback callback);
/* Writes the global flags (names beginning "g_") at the handle's position;
 * only a count of 0 with no table open. Neither opens nor closes the file. */
SCENAC_API void Flag_GlobalSave(ScenacHandle file);
/* Merges a global flag file into the table (opening one if none is):
 * existing flags keep their cells, so compiled code stays valid. Returns the
 * stored count; a damaged file merges what could be read. */
SCENAC_API int32_t Flag_GlobalLoad(ScenacHandle file);
/* Writes the flags that are not global to a binary stream, which must come
 * from the same C runtime as the library. */
SCENAC_API void Flag_Save(FILE *stream);
/* Re-creates the table from a flag file (global flags are dropped: load the
 * global file after it); code compiled before must be compiled again.
 * Returns the stored count; a damaged file loads what could be read. */
SCENAC_API int32_t Flag_Load(FILE *stream);

/* ---- platform hooks for the host ---- */

/* Opens a scenario by name, or returns null when there is none; fills the
 * 48-byte info block (u32 at +36 = the script's length). */
typedef FILE *(*ScenacArchiveOpen)(const char *name, void *info);
typedef int (*ScenacArchiveClose)(FILE *stream);
typedef void (*ScenacLogWriter)(int level, const char *message);
typedef void (*ScenacDebugWriter)(const char *text);

/* Replaces the archive service the following compiles read scripts
 * through; nulls restore plain files. */
SCENAC_API void Scenac_SetArchive(ScenacArchiveOpen open, ScenacArchiveClose close);
/* Replaces the log writer (default: standard error); null restores it. */
SCENAC_API void Scenac_SetLogWriter(ScenacLogWriter writer);
/* Replaces the debug-output writer (default: stderr; OutputDebugStringA on Windows); null restores it. */
SCENAC_API void Scenac_SetDebugWriter(ScenacDebugWriter writer);

#ifdef __cplusplus
}
#endif

#endif
