// The macro file and the rewriting of each line before it is lexed: "@"
// macros, "$1"/"$2" player names, the "$" shortcut and the ";" cut.
#pragma once
#include <cstddef>
#include <cstdint>

enum { LINE_BUFFER_SIZE = 2048, MACRO_TEXT_MAX = 259 };

// Where each byte of the rewritten line came from in the source line, kept
// only while a listener wants positions: a copied byte maps to itself, a
// byte that an expansion wrote to the whole reference ("@name", "$1", "$")
// that produced it. Until a line needs it the map is the identity (the
// line was copied in one piece), and nothing is written per byte.
struct LineMap {
  bool active;       // a listener is set: the map is kept
  bool identity;     // byte i came from source byte i: the arrays are not in use
  const char *text;  // the rewritten line, and its length
  size_t length;
  size_t cut;                       // where the line was cut at its ";", or SIZE_MAX
  // Expansions not yet followed in the arrays, in the order they were made:
  // they are followed only when someone asks where a byte came from, and
  // most expanded lines are never asked.
  struct Replacement {
    size_t at, refLen, headLen, tailFrom, tailLen;
  } pending[8];
  int pendingCount;
  int32_t begin[LINE_BUFFER_SIZE];  // first source byte of buffer byte i
  int32_t end[LINE_BUFFER_SIZE];    // one past its last
};

// What the rewriting of the current line keeps (part of the compile's
// session).
struct LineState {
  // Expansions are bounded, so a macro that names itself or a player name
  // that holds "$1" cannot loop or grow without end.
  int expansions;
  bool overflowReported;  // the line's overflow is reported once
  size_t sourceLength;    // bytes of the source line the copy read
  LineMap map;
};

// The macro file's definitions while a compile runs (part of the compile's
// session): the list in the file's order and an index of the names.
struct List;
struct MacroSlot;
struct MacroTable {
  char *data;  // the macro file while it is parsed, read into the library's memory
  const char *text;  // what is parsed: data, or a host's text served for the file
  size_t dataSize;
  // A host's text for the macro file of this name (Macro_Serve), or null.
  const char *servedName;
  const char *servedText;
  size_t servedSize;
  List *macros;  // of MacroItem*
  MacroSlot *slots;
  uint32_t slotCapacity;
  uint32_t slotCount;
  bool indexDropped;  // the index could not grow: lookups walk the list
};

int Macro_Load(const char *fileName);  // non-zero when the file was read
// A host that holds a macro file's text already (converted from another
// encoding, an editor's unsaved buffer) serves it for the compiles that
// name that file: they parse it where it lies instead of reading a copy.
// text[size] must be a NUL, and name and text must stay until the compile
// returns; a null name serves nothing again.
void Macro_Serve(const char *name, const char *text, size_t size);
int Macro_Parse();
void Macro_Release();
// Copies the source line into buffer (LINE_BUFFER_SIZE bytes) and rewrites
// it there; returns the resulting length. room: how many bytes may be read
// from sourceLine, up to and including the NUL that ends the whole text.
int Line_Preprocess(const char *sourceLine, size_t room, char *buffer);
// How many bytes of its source line the last Line_Preprocess read: up to,
// not including, the line feed or NUL that ends it.
size_t Line_SourceLength();
// The last rewritten line and its length (null before any).
const char *Line_Rewritten(size_t *length);
// Where bytes [offset, offset + length) of the rewritten line came from in
// the source line: a byte that an expansion wrote stands for the whole
// reference that produced it. Known only while a compile listener is set;
// false when it is not known.
bool Line_SourceSpan(size_t offset, size_t length, int32_t *column, int32_t *spanLength);
const char *Line_SkipSpaces(const char *text);
// Copies up to a NUL, a space or stop into out (cap bytes with its NUL);
// returns the bytes copied, or -1 when they do not fit.
int Line_ReadUntil(const char *text, char *out, int cap, char stop);
