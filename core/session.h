// The state of a compile, in one structure that every phase is handed
// through Session(): the diagnostics (line, error count, the host's message
// sink), the statement loop's flags, read marks and lexed lines, the code
// buffer's cursor, the label table's compile generation, the listener with
// what reporting remembers within a line, the loaded script, the macro
// table, the current line's rewriting and its words, the blocks every token
// is kept in, and the walks of the two expression compilers. The compile
// driver owns it (core/compile.cpp).
// Outside it: the stores (flags, labels, read marks, names) and the code
// buffer, whose state outlives a compile and which the exports reach
// between compiles; the command table's name index, made once from the
// constant table; the platform's services and its allocator's fault switch.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/dispatch.h"
#include "flow/walks.h"
#include "scenac.h"
#include "source/preprocess.h"
#include "source/textmanager.h"
#include "source/token.h"

class CompileListener;

struct DiagnosticsState {
  int line;       // zero-based line of the script being compiled
  int errors;     // counted errors of this compile
  int macroLine;  // the macro file's line while it is parsed, else -1
  ScenacMessageCallback callback;  // the host's sink, kept across compiles
  void *user;
};

struct StatementState {
  int32_t readMarks;   // read marks written so far
  bool textBlockOpen;  // a text block's opening records are written
  bool voicePending;   // &VOICE wrote the next block's first record
};

struct CodeCursor {
  int32_t used;   // bytes of code written
  int32_t dirty;  // everything at or after this offset is still zero
  bool refused;   // a record was refused for want of room since the reset
};

struct ReportState {
  CompileListener *listener;  // null: nothing is reported
  uint32_t wants;             // the listener's ReportWants; 0 without one
  // Names are looked up in the line from where the last one was found, so
  // a name written twice maps to each place in turn.
  int32_t searchLine;
  size_t searchFrom;
  const char *guard;  // the condition of the &IF whose statement is compiling
};

struct CompileSession {
  DiagnosticsState diagnostics;
  StatementState statement;
  CodeCursor code;
  // Jumps remember the generation they were compiled in: one still waiting
  // from an earlier compile points into code that no longer exists.
  uint32_t labelGeneration;
  ReportState report;
  LineState line;           // the rewriting of the current line
  TokenLine tokens;         // the current line's words
  TokenBlocks tokenBlocks;  // where every token of the compile is kept
  LexedLines lexed;         // every line lexed so far, with its tokens
  MacroTable macros;        // the macro file's definitions
  TextManager *source;      // the script being compiled, null between compiles
  ExprWalk expr;            // the expression compiler over tokens
  CondWalk cond;            // the condition compiler over characters
};

// The one place every phase reaches the compile's state.
extern CompileSession g_compileSession;
inline CompileSession &Session() { return g_compileSession; }

// The listener of this compile, or null. The passes ask on every line and
// for every text token, so without a listener the question is one load.
inline CompileListener *Compile_Listener() { return g_compileSession.report.listener; }

// Whether this compile's listener reads reports of these kinds (ReportWants);
// false without a listener, in one load as well.
inline bool Compile_Wants(uint32_t kinds) { return (g_compileSession.report.wants & kinds) != 0; }
