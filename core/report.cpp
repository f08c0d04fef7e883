/*
 * Turns what the compile passes meet into calls on the host's listener. The passes hand over
 * places in the rewritten line, which are mapped back to the source line before they are reported.
 * Text lines are instead read back from the records just written. The listener, its wants, the
 * current guard and the search position all live in the session's report state.
 */
#include "core/report.h"

#include <cstdio>
#include <cstring>

#include "core/code.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "core/opcodes.h"
#include "core/session.h"
#include "platform/cp932.h"
#include "source/preprocess.h"
#include "source/textmanager.h"
#include "source/token.h"
#include "core/message_ids.h"

namespace {
ReportState &State() { return Session().report; }

const uint8_t *Code_At(int32_t offset) { return Code_Base() + offset; }
}  // namespace

void Compile_SetListener(CompileListener *listener) {
  State().listener = listener;
  Report_ReadWants();
}

void Report_ReadWants() {
  CompileListener *listener = State().listener;
  // Report_Seen, Report_AssetAt and Report_LineDone test only Compile_Wants before they call the
  // listener, so no bit may be set while it is null.
  State().wants = listener ? listener->Wants() : 0;
}

ReportSpan Report_Line() { return {REPORT_SCRIPT, Error_GetLine(), -1, 0}; }

ReportSpan Report_Rewritten(size_t offset, size_t length) {
  ReportSpan span = Report_Line();
  int32_t column, n;
  if (Line_SourceSpan(offset, length, &column, &n)) {
    span.column = column;
    span.length = n;
  }
  return span;
}

ReportSpan Report_Token(const Token *token) { return Report_TokenPart(token, token->text, strlen(token->text)); }

ReportSpan Report_TokenPart(const Token *token, const char *at, size_t length) {
  if (token->column < 0) return Report_Line();
  // at must point into token->text, as its distance from the start is added to the token's column:
  // column 10 and a part 3 bytes in give offset 13.
  return Report_Rewritten(static_cast<size_t>(token->column) + static_cast<size_t>(at - token->text), length);
}

ReportSpan Report_Find(const char *text, size_t length) {
  size_t n;
  const char *line = Line_Rewritten(&n);
  if (!line || length == 0 || length > n) return Report_Line();
  ReportState &state = State();
  // The search position is shared by all names looked up on one line, so callers should ask for
  // them in the order they are written.
  if (state.searchLine != Error_GetLine()) {
    state.searchLine = Error_GetLine();
    state.searchFrom = 0;
  }
  // The second pass starts over from 0. With a name at 5 and 9, one byte long, calls give 5, then
  // 9, then 5 again.
  for (size_t start : {state.searchFrom, size_t{0}}) {
    // Steps over whole characters, so a match can't begin on the second byte of a double-byte one.
    for (size_t i = start; i + length <= n; i += Cp932_IsLead(static_cast<unsigned char>(line[i])) ? 2 : 1) {
      if (memcmp(line + i, text, length) != 0) continue;
      state.searchFrom = i + length;
      return Report_Rewritten(i, length);
    }
  }
  return Report_Line();
}

ReportSpan Report_FindText(const char *text) { return Report_Find(text, text ? strlen(text) : 0); }

void Report_Seen(SeenKind kind, ReportSpan at) {
  if (Compile_Wants(REPORT_WANTS_TOKENS) && at.column >= 0) Compile_Listener()->TokenSeen(kind, at);
}

void Report_CommentLine() {
  // The line ends where the reader steps to the next one: a line feed
  // after a lead byte belongs to its character.
  const unsigned char *line = reinterpret_cast<const unsigned char *>(TextManager_GetLine());
  size_t n = 0;
  while (line[n] && line[n] != '\n') n += Cp932_IsLead(line[n]) && line[n + 1] ? 2 : 1;
  // A carriage return is left out of the span: "; x" before CR LF gives length 3.
  if (n > 0 && line[n - 1] == '\r') --n;
  Compile_Listener()->TokenSeen(SEEN_COMMENT, ReportSpan{REPORT_SCRIPT, Error_GetLine(), 0, static_cast<int32_t>(n)});
}

// Only the pointer is kept, so the condition must stay valid until the guard is set again or
// cleared with null.
void Report_SetGuard(const char *condition) { State().guard = condition; }

void Report_LabelRef(LabelRefKind kind, const char *label, ReportSpan at, const uint8_t *record, const char *text,
                     const char *condition) {
  if (!Compile_Listener() || !record) return;
  // Only a plain goto takes over the guard; choices of a list keep the kind and condition they
  // were given.
  if (kind == LABELREF_GOTO && State().guard) {
    kind = LABELREF_IF_THEN;
    condition = State().guard;
  }
  LabelRefReport r = {label, at, kind, static_cast<int32_t>(record - Code_Base()), text, condition};
  Compile_Listener()->LabelReferenced(r);
}

void Report_ScriptRef(ScriptRefKind kind, const char *script, ReportSpan at, const char *label, ReportSpan labelAt,
                      const char *text, const char *condition) {
  if (!Compile_Listener()) return;
  if (kind == SCRIPTREF_GOTOTEXT && State().guard) condition = State().guard;
  ScriptRefReport r = {script, label, at, labelAt, kind, text, condition};
  Compile_Listener()->ScriptReferenced(r);
}

void Report_Asset(AssetKind kind, int stored, const Token *token) {
  Report_AssetAt(kind, stored, token->text, Report_Token(token));
}

void Report_AssetAt(AssetKind kind, int stored, const char *name, ReportSpan at) {
  if (Compile_Wants(REPORT_WANTS_ASSETS) && stored > 0 && name[0]) Compile_Listener()->AssetNamed(kind, name, at);
}

namespace {
// Walks the records [begin, end), calling visit with each and its strings,
// until visit returns false.
template <typename Visit>
void Report_Walk(int32_t begin, int32_t end, Visit visit) {
  int32_t at = begin;
  while (at + 4 <= end) {
    const uint8_t *record = Code_At(at);
    const OpInfo *info = Op_Info(Code_Read16(record));
    int32_t size = Code_Read16(record + 2);
    // Without a known kind and a plausible size the next record can't be located, so the walk ends
    // here.
    if (!info || size < 4 || at + size > end) return;
    const char *strings[OP_MAX_STRINGS] = {};
    int32_t next = at + size;
    for (int i = 0; i < info->stringCount; ++i) {
      int length = Code_Read16(record + info->strings[i].lengthOffset);
      // A string of length 0 takes no bytes and stays null, so the indexes still match the table's
      // order.
      if (length == 0) continue;
      if (next + length > end) return;
      strings[i] = reinterpret_cast<const char *>(Code_At(next));
      // Strings lie back to back behind the record: a SPEAKER of size 10 with lengths 5 and 8 has
      // its name at 10, its voice at 15 and the next record at 23.
      next += length;
    }
    if (!visit(info, record, strings)) return;
    at = next;
  }
}

enum { TEXT_PIECES_MAX = 128 };
}  // namespace

void Report_TextLine(int32_t begin, const char *speaker, size_t speakerLength) {
  // The caller asked before it compiled the line; a host may have taken the
  // listener away since, from its message callback.
  CompileListener *listener = Compile_Listener();
  if (!listener) return;
  const char *pieces[TEXT_PIECES_MAX];
  int count = 0;
  const char *voice = nullptr;
  // Without the pieces, a speaker line's walk ends at its one speaker
  // record, which holds the voice; the text behind it is never read.
  const bool wantPieces = Compile_Wants(REPORT_WANTS_TEXT_PIECES);
  bool spoken = false;
  Report_Walk(begin, Code_Used(), [&](const OpInfo *info, const uint8_t *, const char *const *strings) {
    // Pieces point into the code buffer and aren't copied; those past TEXT_PIECES_MAX are dropped.
    if (wantPieces && info->code == OP_TEXT && strings[0] && count < TEXT_PIECES_MAX) pieces[count++] = strings[0];
    if (info->code == OP_SPEAKER) {
      if (strings[1]) voice = strings[1];
      spoken = true;
    }
    return wantPieces || !spoken;
  });
  int32_t mark = Session().statement.readMarks;
  TextReport r = {Report_Line(), speaker, static_cast<int32_t>(speakerLength), voice, pieces, count, mark, mark,
                  begin};
  listener->TextLine(r);
}

void Report_LineDone(int32_t begin) {
  if (!Compile_Wants(REPORT_WANTS_LINES)) return;
  // A line that wrote nothing is reported too, with an empty range.
  Compile_Listener()->LineCode(Error_GetLine(), begin, Code_Used());
}

const char *Message_IdName(int32_t id) {
  // A switch, so two messages given one number fail the build.
  switch (id) {
// Skips the first four characters of the identifier, so every name in the list must be longer than
// that.
#define SCENAC_MESSAGE_ID_NAME(name, number) \
  case number: return &#name[4];
    SCENAC_MESSAGE_IDS(SCENAC_MESSAGE_ID_NAME)
#undef SCENAC_MESSAGE_ID_NAME
    default: return nullptr;
  }
}
