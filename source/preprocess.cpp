#include "source/preprocess.h"

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/error.h"
#include "core/report.h"
#include "core/session.h"
#include "platform/cp932.h"
#include "platform/memory.h"
#include "platform/services.h"
#include "source/messages.h"
#include "text/names.h"

struct MacroItem {
  char *body;
  char *name;
};

// Beside the list, an index of the names folded without regard to case, so
// a file of many macros costs a constant per "@" reference. The first
// definition of a name holds its slot. Open addressing: the capacity is a
// power of two, always more than twice the count. When the index cannot
// grow it is dropped, and lookups walk the list as before.
struct MacroSlot {
  const MacroItem *item;
  uint32_t hash;
};

namespace {
MacroTable &Macros() { return Session().macros; }

enum { EXPANSIONS_PER_LINE = 256 };
LineState &State() { return Session().line; }

void LineMap_Fill(size_t from, size_t to, int32_t first) {
  for (size_t i = from; i < to; ++i) {
    State().map.begin[i] = first + static_cast<int32_t>(i - from);
    State().map.end[i] = State().map.begin[i] + 1;
  }
}

// Makes the arrays hold the identity for the n bytes of the buffer.
void LineMap_Materialize(size_t n) {
  if (!State().map.identity) return;
  LineMap_Fill(0, n, 0);
  State().map.identity = false;
}

// buffer[at..) is about to become headLen bytes written by the reference
// [at, at + refLen) followed by the tailLen bytes now at tailFrom: the map
// follows the bytes.
void LineMap_Follow(size_t at, size_t refLen, size_t headLen, size_t tailFrom, size_t tailLen) {
  LineMap_Materialize(tailFrom + tailLen);
  int32_t first = State().map.begin[at];
  int32_t last = State().map.end[at + (refLen ? refLen - 1 : 0)];
  memmove(State().map.begin + at + headLen, State().map.begin + tailFrom, tailLen * sizeof(int32_t));
  memmove(State().map.end + at + headLen, State().map.end + tailFrom, tailLen * sizeof(int32_t));
  for (size_t i = at; i < at + headLen; ++i) {
    State().map.begin[i] = first;
    State().map.end[i] = last;
  }
}

// Brings the arrays up to date with the expansions made since last asked.
void LineMap_Settle() {
  LineMap &map = State().map;
  for (int i = 0; i < map.pendingCount; ++i) {
    const LineMap::Replacement &r = map.pending[i];
    LineMap_Follow(r.at, r.refLen, r.headLen, r.tailFrom, r.tailLen);
  }
  map.pendingCount = 0;
}

void LineMap_Replace(size_t at, size_t refLen, size_t headLen, size_t tailFrom, size_t tailLen) {
  LineMap &map = State().map;
  if (!map.active) return;
  if (map.pendingCount == static_cast<int>(sizeof map.pending / sizeof map.pending[0])) LineMap_Settle();
  map.pending[map.pendingCount++] = {at, refLen, headLen, tailFrom, tailLen};
}

int Macro_Create(size_t size) {
  MacroTable &m = Macros();
  _free2(m.data);
  m.dataSize = 0;
  // One byte more than the file, so the data always ends in a NUL.
  m.data = static_cast<char *>(_alloc2(size + 1));
  if (!m.data) {
    Error_PrintAt(Report_WholeFile(REPORT_MACRO_FILE), MSG_MACRO_NO_MEMORY);
    Log_Write(2, MSG_LOG_MACRO_CREATE);
    return 0;
  }
  m.dataSize = size;
  return 1;
}

MacroItem *MacroItem_Create(const char *name, const char *body) {
  MacroItem *item = static_cast<MacroItem *>(_alloc2(sizeof(MacroItem)));
  if (!item) {
    Log_Write(2, MSG_LOG_MACROITEM_CREATE);
    return nullptr;
  }
  item->name = String_CreateCopy(name);
  item->body = String_CreateCopy(body);
  if (!item->name || !item->body) {
    Log_Write(2, MSG_LOG_MACROITEM_CREATE);
    String_Release(&item->name);
    String_Release(&item->body);
    _free2(item);
    return nullptr;
  }
  return item;
}

void MacroItem_Release(void **slot) {
  MacroItem *item = static_cast<MacroItem *>(*slot);
  if (!item) return;
  String_Release(&item->name);
  String_Release(&item->body);
  _free2(item);
  *slot = nullptr;
}

enum { MACRO_INDEX_INITIAL = 256 };

// The slot holding name, or the empty slot where it would go.
MacroSlot *MacroIndex_Slot(MacroSlot *slots, uint32_t capacity, const char *name, uint32_t hash) {
  uint32_t mask = capacity - 1;
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    MacroSlot &slot = slots[i];
    if (!slot.item || (slot.hash == hash && Cp932_EqualNoCase(slot.item->name, name))) return &slot;
  }
}

void MacroIndex_Release() {
  MacroTable &m = Macros();
  _free2(m.slots);
  m.slots = nullptr;
  m.slotCapacity = 0;
  m.slotCount = 0;
  m.indexDropped = false;
}

bool MacroIndex_Reserve() {
  MacroTable &m = Macros();
  if (m.slots && (m.slotCount + 1) * 2 < m.slotCapacity) return true;
  uint32_t capacity = m.slots ? m.slotCapacity * 2 : uint32_t{MACRO_INDEX_INITIAL};
  MacroSlot *slots = static_cast<MacroSlot *>(_alloc2(sizeof(MacroSlot) * capacity));
  if (!slots) return false;
  for (uint32_t i = 0; i < m.slotCapacity; ++i)
    if (m.slots[i].item) *MacroIndex_Slot(slots, capacity, m.slots[i].item->name, m.slots[i].hash) = m.slots[i];
  _free2(m.slots);
  m.slots = slots;
  m.slotCapacity = capacity;
  return true;
}

void MacroIndex_Add(const MacroItem *item) {
  MacroTable &m = Macros();
  if (m.indexDropped) return;
  if (!MacroIndex_Reserve()) {
    MacroIndex_Release();
    m.indexDropped = true;
    return;
  }
  uint32_t hash = Cp932_FoldHash(item->name);
  MacroSlot *slot = MacroIndex_Slot(m.slots, m.slotCapacity, item->name, hash);
  if (slot->item) return;  // a later definition of a name never replaces the first
  slot->item = item;
  slot->hash = hash;
  ++m.slotCount;
}

int Macro_Add(const char *name, const char *body) {
  MacroTable &m = Macros();
  if (!m.macros) m.macros = List_Create(128, 128, 4);
  if (!m.macros) return 0;
  MacroItem *item = MacroItem_Create(name, body);
  if (!item) return 0;
  if (!List_Add(m.macros, item)) {
    void *slot = item;
    MacroItem_Release(&slot);
    return 0;
  }
  MacroIndex_Add(item);
  return 1;
}

// The first definition whose name equals name without regard to case.
const MacroItem *Macro_Find(const char *name) {
  const MacroTable &m = Macros();
  if (m.slots) return MacroIndex_Slot(m.slots, m.slotCapacity, name, Cp932_FoldHash(name))->item;
  int n = List_GetCount(m.macros);
  for (int i = 0; i < n; ++i) {
    const MacroItem *item = static_cast<const MacroItem *>(List_Ref(m.macros, i));
    if (Cp932_EqualNoCase(item->name, name)) return item;
  }
  return nullptr;
}

// Parses one definition line (starting at lineStart) after its keyword at p.
void Macro_ParseDefinition(const char *lineStart, const char *p, int32_t line) {
  char name[MACRO_TEXT_MAX + 1];
  char body[MACRO_TEXT_MAX + 1];
  p = Line_SkipSpaces(p);
  ReportSpan nameAt = {REPORT_MACRO_FILE, line, static_cast<int32_t>(p - lineStart), 0};
  int n = Line_ReadUntil(p, name, sizeof name, '=');
  nameAt.length = n;
  if (n < 0) {
    char shown[MACRO_TEXT_MAX + 1];
    Cp932_CopyCut(shown, sizeof shown, p);
    Error_Print(MSG_MACRO_NAME_TOO_LONG, shown);
    return;
  }
  p = Line_SkipSpaces(p + n);
  if (*p == '=')
    ++p;
  else
    Error_Print(MSG_MACRO_NO_EQUALS);
  p = Line_SkipSpaces(p);
  size_t len = 0;
  while (p[len] && p[len] != '\r' && p[len] != ';') ++len;
  if (len > MACRO_TEXT_MAX) {
    Error_Print(MSG_MACRO_BODY_TOO_LONG, name);
    return;
  }
  memcpy(body, p, len);
  body[len] = '\0';
  if (!Macro_Add(name, body)) {
    Error_Print(MSG_MACRO_ADD_FAILED);
    return;
  }
  if (CompileListener *listener = Compile_Listener()) {
    // A name may run on past a line feed: its place is shown in the line it starts on.
    if (const void *lf = memchr(name, '\n', static_cast<size_t>(n)))
      nameAt.length = static_cast<int32_t>(static_cast<const char *>(lf) - name);
    listener->MacroDefined(name, body, nameAt);
  }
}

// Overwrites buffer from `at` with head followed by tail, keeping what fits
// the line buffer; an overflow is reported once per line.
void Line_Replace(char *buffer, char *at, size_t refLen, const char *head, size_t headLen, const char *tail) {
  char rest[LINE_BUFFER_SIZE];
  size_t tailLen = strlen(tail);
  memcpy(rest, tail, tailLen + 1);  // tail may lie inside buffer
  size_t room = LINE_BUFFER_SIZE - 1 - static_cast<size_t>(at - buffer);
  if (headLen + tailLen > room && !State().overflowReported) {
    State().overflowReported = true;
    Error_Print(MSG_LINE_TOO_LONG);
  }
  size_t h = Cp932_FitLength(head, headLen, room);
  size_t t = h < headLen ? 0 : Cp932_FitLength(rest, tailLen, room - h);
  LineMap_Replace(static_cast<size_t>(at - buffer), refLen, h, static_cast<size_t>(tail - buffer), t);
  memmove(at, head, h);
  memcpy(at + h, rest, t);
  at[h + t] = '\0';
  State().map.length = static_cast<size_t>(at - buffer) + h + t;
}

// A "@" reference at `at` (nameLength bytes of name behind it), with the
// definition it expands to, or none.
ReportSpan Macro_ReferenceSpan(const char *at, size_t nameLength) {
  if (!State().map.active) return Report_Line();
  return Report_Rewritten(static_cast<size_t>(at - State().map.text), nameLength + 1);
}

void Macro_ReportUse(const char *at, size_t nameLength, const MacroItem *item) {
  CompileListener *listener = Compile_Listener();
  if (!listener || (item && !Compile_Wants(REPORT_WANTS_EXPANDED_MACROS))) return;
  char name[LINE_BUFFER_SIZE];
  memcpy(name, at + 1, nameLength);
  name[nameLength] = '\0';
  listener->MacroUsed(name, Macro_ReferenceSpan(at, nameLength), item ? item->body : nullptr);
}

bool IsRestStart(unsigned char c) { return c == '\0' || c == '\r' || Cp932_IsAlpha(c) || Cp932_IsLead(c); }

// Expands the "@" macro at `at`; returns how far the walk steps on.
size_t Macro_Expand(char *buffer, char *at) {
  char *end = at + 1;
  while (*end && *end != ' ' && *end != '\r') ++end;
  size_t nameLen = static_cast<size_t>(end - at - 1);
  if (!Macros().macros) {
    Macro_ReportUse(at, nameLen, nullptr);
    return 1;
  }
  char name[LINE_BUFFER_SIZE];
  memcpy(name, at + 1, nameLen);
  name[nameLen] = '\0';
  char *rest = end;
  while (!IsRestStart(static_cast<unsigned char>(*rest))) ++rest;
  const MacroItem *item = Macro_Find(name);
  Macro_ReportUse(at, nameLen, item);
  if (!item) {
    Cp932_CopyCut(name, MACRO_TEXT_MAX + 1, name, nameLen);
    Error_PrintAbout(Macro_ReferenceSpan(at, nameLen), name, MSG_MACRO_UNDEFINED, name);
    return 1;
  }
  char head[MACRO_TEXT_MAX + 2];
  size_t bodyLen = strlen(item->body);
  memcpy(head, item->body, bodyLen);
  head[bodyLen] = ' ';
  Line_Replace(buffer, at, nameLen + 1, head, bodyLen + 1, rest);
  // Resume behind the body's first character, not on its trail byte.
  return *at ? Cp932_CharLen(at) : 0;
}

// Replaces "$1"/"$2" at `at` with the player name; returns the name's
// length, which the walk steps over so the name is not searched for "$1"
// or "$2" again.
size_t Line_ExpandName(char *buffer, char *at) {
  char first[NAME_SIZE], second[NAME_SIZE];
  Name_Get(first, second);
  const char *name = at[1] == '1' ? first : second;
  size_t len = strlen(name);
  Line_Replace(buffer, at, 2, name, len, at + 2);
  out_debug(MSG_NAME_EXPANDED, at);
  return strnlen(at, len);
}

// Returns how many bytes longer the line became.
size_t Line_ExpandShortcut(char *buffer, char *at) {
  static const char kCommand[] = "&CHAR ";
  Line_Replace(buffer, at, 1, kCommand, sizeof kCommand - 1, at + 1);
  return sizeof kCommand - 2;
}

// What a copied line holds that the later passes act on.
enum { LINE_HAS_MARK = 1, LINE_HAS_CUT = 2 };

// Byte classes for the copy: most bytes are plain and only copied.
enum : uint8_t { BYTE_PLAIN, BYTE_LEAD, BYTE_END, BYTE_CR, BYTE_MARK, BYTE_CUT };
struct ByteClasses {
  uint8_t of[256];
  constexpr ByteClasses() : of() {
    for (int c = 0x81; c <= 0xFC; ++c) of[c] = (c <= 0x9F || c >= 0xE0) ? BYTE_LEAD : BYTE_PLAIN;
    of[0] = of[0x0A] = BYTE_END;  // NUL, line feed
    of[0x0D] = BYTE_CR;
    of[0x40] = of[0x24] = BYTE_MARK;  // "@", "$"
    of[0x3B] = BYTE_CUT;              // ";"
  }
};
constexpr ByteClasses kBytes;

void Line_ReportOverflow() {
  if (!State().overflowReported) Error_Print(MSG_LINE_TOO_LONG);
  State().overflowReported = true;
}

// The copy character by character, leaving out every carriage return.
// Every carriage return left out moves the bytes after it: the map (when
// kept) follows each byte.
size_t Line_CopyCharacters(const unsigned char *p, char *buffer) {
  const unsigned char *start = p;
  State().map.identity = !State().map.active;
  size_t o = 0;
  for (;;) {
    uint8_t kind = kBytes.of[*p];
    if (kind == BYTE_END) break;
    if (kind == BYTE_CR) {
      ++p;
      continue;
    }
    size_t n = kind == BYTE_LEAD && p[1] ? 2 : 1;
    if (o + n > LINE_BUFFER_SIZE - 1) {
      Line_ReportOverflow();
      break;
    }
    buffer[o] = static_cast<char>(p[0]);
    if (n == 2) buffer[o + 1] = static_cast<char>(p[1]);
    if (State().map.active) LineMap_Fill(o, o + n, static_cast<int32_t>(p - start));
    o += n;
    p += n;
  }
  buffer[o] = '\0';
  return o;
}


// Whether the byte at `at` is the trail byte of a character, the line
// starting at a character boundary: a byte after one outside the lead-byte
// range always starts a character, so the parity of the run of lead-range
// bytes just before `at` decides.
bool Line_IsTrail(const unsigned char *line, size_t at) {
  size_t run = 0;
  while (run < at && Cp932_IsLead(line[at - 1 - run])) ++run;
  return run % 2 == 1;
}

// What one pass over a source line found: where it ends (its first line
// feed that is not a trail byte, or the NUL) and what occurs before that.
struct LineScan {
  size_t end;
  int seen;         // LINE_HAS_MARK, LINE_HAS_CUT, as any byte
  size_t carriage;  // the first carriage return, or SIZE_MAX
};

// Byte by byte from `from`; the text's NUL always ends it.
void Line_ScanBytes(const unsigned char *p, size_t from, LineScan *scan) {
  for (size_t i = from;; ++i) {
    switch (kBytes.of[p[i]]) {
      case BYTE_END:
        if (p[i] == '\n' && Line_IsTrail(p, i)) break;
        scan->end = i;
        return;
      case BYTE_CR:
        if (scan->carriage == SIZE_MAX) scan->carriage = i;
        break;
      case BYTE_MARK: scan->seen |= LINE_HAS_MARK; break;
      case BYTE_CUT: scan->seen |= LINE_HAS_CUT; break;
      default: break;
    }
  }
}

#ifdef __SSE2__
unsigned Line_Matches(__m128i v, char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}
#endif

// Sixteen bytes at a time while all of them are readable (room counts the
// bytes from the line to the text's NUL, that one included), then byte by
// byte: lines are short, and the calls of one search per byte kind cost more
// than the bytes themselves.
LineScan Line_Scan(const char *line, size_t room) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(line);
  LineScan scan = {0, 0, SIZE_MAX};
  size_t i = 0;
#ifdef __SSE2__
  while (i + 16 <= room) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    unsigned stop = Line_Matches(v, '\n') | Line_Matches(v, '\0');
    unsigned before = stop ? (1u << __builtin_ctz(stop)) - 1 : 0xFFFFu;
    if ((Line_Matches(v, '@') | Line_Matches(v, '$')) & before) scan.seen |= LINE_HAS_MARK;
    if (Line_Matches(v, ';') & before) scan.seen |= LINE_HAS_CUT;
    unsigned carriage = Line_Matches(v, '\r') & before;
    if (carriage && scan.carriage == SIZE_MAX)
      scan.carriage = i + static_cast<size_t>(__builtin_ctz(carriage));
    if (!stop) {
      i += 16;
      continue;
    }
    size_t at = i + static_cast<size_t>(__builtin_ctz(stop));
    if (p[at] != '\n' || !Line_IsTrail(p, at)) {
      scan.end = at;
      return scan;
    }
    i = at + 1;  // a line feed inside a character: the line goes on
  }
#else
  (void)room;
#endif
  Line_ScanBytes(p, i, &scan);
  return scan;
}

// Copies the line and returns which of "@", "$" and ";" it holds (as any
// byte, trail bytes too: the later passes then look closer). A line whose
// only carriage return ends it (or that has none) is copied in one piece,
// any other character by character.
int Line_Copy(const char *source, size_t room, char *buffer, size_t *length) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(source);
  LineScan scan = Line_Scan(source, room);
  size_t end = scan.end;
  State().sourceLength = end;
  size_t span = end;
  if (scan.carriage != SIZE_MAX) {
    size_t at = scan.carriage;
    if (at != end - 1 || Line_IsTrail(p, at)) {
      *length = Line_CopyCharacters(p, buffer);
      return scan.seen;
    }
    span = at;  // the line's own carriage return is left out
  }
  size_t fit = span;
  if (span > LINE_BUFFER_SIZE - 1) {
    fit = Cp932_FitLength(source, span, LINE_BUFFER_SIZE - 1);
    Line_ReportOverflow();
  }
  memcpy(buffer, p, fit);
  buffer[fit] = '\0';
  *length = fit;
  return scan.seen;
}

// Walks the line expanding "@", "$1", "$2" and the "$" shortcut.
void Line_Expand(char *buffer) {
  char *p = buffer;
  // Inside an inserted player name "$1"/"$2" are plain text.
  char *nameEnd = buffer;
  while (*p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (Cp932_IsLead(c)) {
      p += Cp932_CharLen(p);
      continue;
    }
    bool expand = State().expansions < EXPANSIONS_PER_LINE;
    if (c == '@' && expand) {
      ++State().expansions;
      nameEnd = buffer;
      p += Macro_Expand(buffer, p);
    } else if (c == '$' && (p[1] == '1' || p[1] == '2')) {
      if (p < nameEnd || !expand) {
        p += 2;
        continue;
      }
      ++State().expansions;
      nameEnd = p + Line_ExpandName(buffer, p);
    } else if (c == '$' && (p[1] == 'e' || p[1] == 'E')) {
      ++p;
    } else if (c == '$' && expand) {
      ++State().expansions;
      size_t grown = Line_ExpandShortcut(buffer, p);
      if (p < nameEnd) {  // the name itself became longer, as far as it fitted
        size_t room = strlen(nameEnd);
        nameEnd += grown < room ? grown : room;
      }
      ++p;
    } else {
      ++p;
    }
  }
}

size_t Line_Cut(char *buffer) {
  // Without any ";" byte there is nothing to cut; with one, the walk by
  // characters decides whether it stands alone.
  if (!strchr(buffer, ';')) return strlen(buffer);
  char *p = buffer;
  while (*p && *p != ';') p += Cp932_CharLen(p);
  if (*p) State().map.cut = static_cast<size_t>(p - buffer);
  *p = '\0';
  return static_cast<size_t>(p - buffer);
}
}  // namespace

const char *Line_SkipSpaces(const char *text) {
  while (*text == ' ') ++text;
  return text;
}

int Line_ReadUntil(const char *text, char *out, int cap, char stop) {
  int n = 0;
  while (text[n] && text[n] != ' ' && text[n] != stop) {
    if (n + 1 >= cap) return -1;
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
  return n;
}

void Macro_Serve(const char *name, const char *text, size_t size) {
  MacroTable &m = Macros();
  m.servedName = name && text ? name : nullptr;
  m.servedText = m.servedName ? text : nullptr;
  m.servedSize = m.servedName ? size : 0;
}

int Macro_Load(const char *fileName) {
  MacroTable &m = Macros();
  m.text = nullptr;
  if (m.servedName && strcmp(fileName, m.servedName) == 0) {
    _free2(m.data);
    m.data = nullptr;
    m.text = m.servedText;
    m.dataSize = m.servedSize;
    return 1;
  }
  ScenacHandle h = Handle_OpenRead(fileName);
  if (h == HANDLE_INVALID) return 0;
  uint64_t size = 0;
  int result = 0;
  if (Handle_Size(h, &size) && size < 0x7FFFFFFF && Macro_Create(static_cast<size_t>(size)))
    result = Handle_Read(h, Macros().data, Macros().dataSize) == Macros().dataSize;
  m.text = m.data;
  if (!Handle_Close(h)) Log_Write(6, MSG_LOG_HANDLE_CLOSE);
  return result;
}

int Macro_Parse() {
  MacroTable &m = Macros();
  const char *p = m.text;
  // The data ends at its first NUL: nothing behind one is ever parsed.
  const char *end = p ? p + strnlen(p, m.dataSize) : nullptr;
  for (int32_t line = 0; p && p < end; ++line) {
    const char *q = Line_SkipSpaces(p);
    if (Cp932_EqualNoCaseN(q, "MACRO", 5)) {
      Error_SetMacroLine(line);
      Macro_ParseDefinition(p, q + 5, line);
      Error_SetMacroLine(-1);
    }
    const char *lf = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
    p = lf ? lf + 1 : end;
  }
  _free2(m.data);
  m.data = nullptr;
  m.text = nullptr;
  m.dataSize = 0;
  return 1;
}

void Macro_Release() {
  MacroIndex_Release();
  List_ReleaseEx(&Macros().macros, MacroItem_Release);
}

size_t Line_SourceLength() { return State().sourceLength; }

namespace {
// A line without "@" whose every "$" is a break mark comes out of the walk
// unchanged: break marks are most of the "$" in text, so skip the walk then.
bool Line_NeedsExpand(const char *buffer) {
  if (strchr(buffer, '@')) return true;
  for (const char *p = strchr(buffer, '$'); p; p = strchr(p + 1, '$'))
    if (p[1] != 'e' && p[1] != 'E') return true;
  return false;
}
}  // namespace

namespace {
// The comment behind a ";" runs from it to the end of the source line.
void Line_ReportComment() {
  LineMap_Settle();
  int32_t column = State().map.identity ? static_cast<int32_t>(State().map.cut) : State().map.begin[State().map.cut];
  ReportSpan at = Report_Line();
  at.column = column;
  at.length = static_cast<int32_t>(State().sourceLength) - column;
  if (at.length > 0) Report_Seen(SEEN_COMMENT, at);
}

size_t Line_Rewrite(const char *sourceLine, size_t room, char *buffer) {
  size_t length;
  int seen = Line_Copy(sourceLine, room, buffer, &length);
  State().map.length = length;
  // A line without "@" and "$" has nothing to expand, and without a ";"
  // (then or brought in by an expansion) nothing to cut.
  if (!(seen & LINE_HAS_MARK) || !Line_NeedsExpand(buffer)) return seen & LINE_HAS_CUT ? Line_Cut(buffer) : length;
  Line_Expand(buffer);
  return Line_Cut(buffer);
}
}  // namespace

int Line_Preprocess(const char *sourceLine, size_t room, char *buffer) {
  LineState &s = State();
  s.expansions = 0;
  s.overflowReported = false;
  // Without a listener nobody asks where a rewritten byte came from.
  bool active = s.map.active = Compile_Listener() != nullptr;
  if (active) {
    s.map.identity = true;
    s.map.text = buffer;
    s.map.cut = SIZE_MAX;
    s.map.pendingCount = 0;
  }
  size_t length = Line_Rewrite(sourceLine, room, buffer);
  if (active) {
    s.map.length = length;
    if (s.map.cut != SIZE_MAX && Compile_Wants(REPORT_WANTS_TOKENS)) Line_ReportComment();
  }
  return static_cast<int>(length);
}

const char *Line_Rewritten(size_t *length) {
  const LineMap &map = State().map;
  bool known = map.active && map.text;
  *length = known ? map.length : 0;
  return known ? map.text : nullptr;
}

bool Line_SourceSpan(size_t offset, size_t length, int32_t *column, int32_t *spanLength) {
  if (!State().map.active || length == 0 || offset + length > State().map.length) return false;
  LineMap_Settle();
  if (State().map.identity) {
    *column = static_cast<int32_t>(offset);
    *spanLength = static_cast<int32_t>(length);
    return true;
  }
  *column = State().map.begin[offset];
  *spanLength = State().map.end[offset + length - 1] - State().map.begin[offset];
  return true;
}
