#include "text/dialogue.h"

#include <cstring>

#include "core/code.h"
#include "core/error.h"
#include "core/records.h"
#include "core/report.h"
#include "core/session.h"
#include "platform/cp932.h"
#include "platform/services.h"
#include "text/messages.h"
#include "text/names.h"

namespace {
const char kInlineColour[] = "&color";

// The script writes colours as 0xRRGGBB; the record keeps red in the low byte.
uint32_t SwapRedBlue(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// Reads the colour of an inline colour command at token into colour (in
// record order); returns the token to compile next (a value token is
// consumed with it).
Token *ReadInlineColour(Token *token, uint32_t *colour) {
  Token *next = token->next;
  uint32_t value = 0;
  if (!Token_IsEnd(next) && Cp932_IsHexDigit(static_cast<unsigned char>(next->text[0])) &&
      Cp932_ScanHex(next->text, &value)) {
    *colour = SwapRedBlue(value & 0xFFFFFF);
    return next->next;
  }
  *colour = RECORD_WHITE;
  return next;
}

// Glues the opening and/or closing bracket to the piece of n bytes, in
// place; a piece too long for both is cut at a character boundary first.
// Returns the new length.
size_t WrapPiece(char *piece, size_t n, bool open, bool close) {
  const size_t bracket = sizeof TEXT_OPEN_BRACKET - 1;
  size_t room = DIALOGUE_PIECE_SIZE - 1 - (open ? bracket : 0) - (close ? bracket : 0);
  if (n > room) n = Cp932_FitLength(piece, n, room);
  if (open) {
    memmove(piece + bracket, piece, n);
    memcpy(piece, TEXT_OPEN_BRACKET, bracket);
    n += bracket;
  }
  if (close) {
    memcpy(piece + n, TEXT_CLOSE_BRACKET, bracket);
    n += bracket;
  }
  piece[n] = '\0';
  return n;
}

// A refused string that was within its limit found the buffer full.
bool BufferFull(int stored, size_t length) { return stored == 0 && length < DIALOGUE_PIECE_SIZE; }

void OpenBlockIfNeeded() {
  StatementState &s = Session().statement;
  if (s.textBlockOpen) return;
  // &VOICE has already written the block's first record.
  if (!s.voicePending) Code_Emit(OP_BLOCK_OPEN);
  Code_Emit(OP_TEXT_BEGIN);
  s.textBlockOpen = true;
}

// The break marks of a text token, for an editor's colours.
void ReportBreaks(const Token *token) {
  for (const char *p = strchr(token->text, '$'); p; p = strchr(p + 1, '$'))
    if (p[1] == 'e' || p[1] == 'E') Report_Seen(SEEN_BREAK, Report_TokenPart(token, p, 2));
}

// An inline colour command from its token up to the end of what it read.
void ReportColour(const Token *command, const Token *after) {
  const Token *last = after == command->next ? command : command->next;
  if (command->column < 0 || last->column < 0) return;
  size_t end = static_cast<size_t>(last->column) + strlen(last->text);
  Report_Seen(SEEN_COLOUR, Report_Rewritten(static_cast<size_t>(command->column), end - command->column));
}

// Copies the voice part of token (after "(", up to ")") into voice; the
// address of the ")" or null when the token has none.
const char *ReadVoice(const char *text, char *voice) {
  const char *close = strchr(text + 1, ')');
  if (!close) return nullptr;
  size_t n = static_cast<size_t>(close - (text + 1));
  n = Cp932_FitLength(text + 1, n, DIALOGUE_NAME_SIZE - 1);
  memcpy(voice, text + 1, n);
  voice[n] = '\0';
  return close;
}
}  // namespace

size_t Dialogue_ConvertBreaks(char *out, const char *in, size_t cap) {
  if (cap == 0) return 0;
  size_t o = 0;
  const char *p = in;
  for (;;) {
    // A "$" is never the trail byte of a character, so the text up to the
    // next one is copied in one piece.
    const char *mark = strchr(p, '$');
    size_t run = mark ? static_cast<size_t>(mark - p) : strlen(p);
    size_t room = cap - 1 - o;
    size_t fit = run <= room ? run : Cp932_FitLength(p, run, room);
    memcpy(out + o, p, fit);
    o += fit;
    if (fit < run || !mark) break;
    p = mark + 1;
    if (*p == 'e' || *p == 'E') {
      if (o + 1 >= cap) break;
      out[o++] = '\n';
      ++p;
    }
  }
  out[o] = '\0';
  return o;
}

int Dialogue_CompileText(Token *token, int brackets) {
  int result = 0;
  bool opened = false;
  const bool listening = Compile_Wants(REPORT_WANTS_TOKENS);  // asked once, not per piece
  while (!Token_IsEnd(token)) {
    if (token->text[0] == '&' && Cp932_EqualNoCase(token->text, kInlineColour)) {
      uint32_t colour;
      Token *after = ReadInlineColour(token, &colour);
      if (listening) ReportColour(token, after);
      if (!Record_Colour(colour)) return result;
      token = after;
      // The closing bracket cannot be glued to a colour: it stands alone.
      if (Token_IsEnd(token) && brackets) Code_PutString(Code_Emit(OP_TEXT), RECORD_STRING(OP_TEXT, text), TEXT_CLOSE_BRACKET);
      continue;
    }
    uint8_t *record = Code_Emit(OP_TEXT);
    if (!record) return result;
    if (listening) ReportBreaks(token);
    char piece[DIALOGUE_PIECE_SIZE];
    size_t n = Dialogue_ConvertBreaks(piece, token->text, sizeof piece);
    bool open = brackets && !opened;
    opened = opened || open;
    token = token->next;
    bool close = brackets && Token_IsEnd(token);
    if (open || close) n = WrapPiece(piece, n, open, close);
    int stored = Code_PutStringN(record, RECORD_STRING(OP_TEXT, text), piece, n);
    result = 1;
    if (BufferFull(stored, n)) return result;
  }
  return result;
}

void Dialogue_ResolveSpeakerName(const char *name, char *out) {
  char first[NAME_SIZE];
  char second[NAME_SIZE];
  if (name[0] == '1' || name[0] == '2') {
    Name_Get(first, second);
    const char *player = name[0] == '1' ? first : second;
    memcpy(out, player, NAME_SIZE);
    out_debug(MSG_SPEAKER_NAME_DEBUG, out);
    return;
  }
  size_t n = Cp932_FitLength(name, strlen(name), DIALOGUE_NAME_SIZE - 1);
  memcpy(out, name, n);
  out[n] = '\0';
}

int Dialogue_CompileSpeaker(Token *token) {
  uint8_t *record = Code_Emit(OP_SPEAKER, {1});
  if (!record) return 0;
  const char *name = token->text + 1;  // after "#"
  int brackets = 1;
  if (*name == '0') {
    brackets = 0;
    Code_Set(record, RECORD_FIELD(OP_SPEAKER, brackets), 0);
    ++name;
  }
  if (*name == '\0') {
    Error_PrintOn(token, MSG_NO_SPEAKER_NAME);
    return 0;
  }
  if (Compile_Wants(REPORT_WANTS_TOKENS)) Report_Seen(SEEN_SPEAKER, Report_TokenPart(token, name, strlen(name)));
  char buffer[DIALOGUE_NAME_SIZE];
  Dialogue_ResolveSpeakerName(name, buffer);
  Code_PutString(record, RECORD_STRING(OP_SPEAKER, name), buffer);

  Token *text = token->next;
  // The rest of a voice token after its ")" is the first text piece; a
  // stand-in token carries it so the line's own list stays as it is.
  Token rest;
  char restText[DIALOGUE_NAME_SIZE];
  if (text->text[0] == '(') {
    const char *close = ReadVoice(text->text, buffer);
    if (!close) {
      Error_PrintOn(text, MSG_NO_CLOSING_PAREN);
      return 0;
    }
    int stored = Code_PutString(record, RECORD_STRING(OP_SPEAKER, voice), buffer);
    if (Compile_Wants(REPORT_WANTS_TOKENS | REPORT_WANTS_ASSETS)) {
      ReportSpan at = Report_TokenPart(text, text->text + 1, static_cast<size_t>(close - text->text - 1));
      Report_Seen(SEEN_VOICE, at);
      Report_AssetAt(ASSET_VOICE, stored, buffer, at);
    }
    if (close[1] == '\0') {
      text = text->next;
    } else {
      size_t n = Cp932_FitLength(close + 1, strlen(close + 1), sizeof restText - 1);
      memcpy(restText, close + 1, n);
      restText[n] = '\0';
      int32_t column = text->column < 0 ? -1 : text->column + static_cast<int32_t>(close + 1 - text->text);
      rest = {text->next, text->prev, restText, text->type, column};
      text = &rest;
    }
  }
  Dialogue_CompileText(text, brackets);
  Code_Emit(OP_SPEAKER_END);
  return 1;
}

void Dialogue_CompileLine() {
  Token *first = Token_GetTop();
  CompileListener *listener = Compile_Listener();
  int32_t begin = listener ? Code_Used() : 0;  // where the listener is told the line starts
  OpenBlockIfNeeded();
  if (first->text[0] != '#') {
    Dialogue_CompileText(first, 0);
    Code_Emit(OP_NARRATION_END);
    Code_Emit(OP_LINE_END);
    // The listener, kept since the line began, spares a compile without
    // one a second look at the session.
    if (listener && Compile_Wants(REPORT_WANTS_NARRATION)) Report_TextLine(begin, nullptr);
    return;
  }
  if (Token_GetCount() < 2) {
    Error_PrintOn(first, MSG_SPEAKER_LINE_ERROR);
    return;
  }
  bool compiled = Dialogue_CompileSpeaker(first);
  Code_Emit(OP_LINE_END);
  if (compiled && listener) {
    const char *name = first->text[1] == '0' ? first->text + 2 : first->text + 1;
    Report_TextLine(begin, name, Lex_WordLength(first) - static_cast<size_t>(name - first->text));
  }
}
