#include <cstring>

#include "core/error.h"
#include "core/session.h"
#include "platform/cp932.h"
#include "platform/memory.h"
#include "platform/services.h"
#include "source/messages.h"
#include "source/preprocess.h"
#include "source/textmanager.h"
#include "source/token.h"

namespace {
TokenLine &Line() { return Session().tokens; }

TokenBlocks &Blocks() { return Session().tokenBlocks; }
}  // namespace

// Tokens are carved from blocks of the memory service instead of one
// allocation each. A block is given back once every token in it has been
// freed.
struct TokenBlock {  // followed by room bytes of tokens
  TokenBlock *next;
  size_t used;
  size_t room;
  char *Data() { return reinterpret_cast<char *>(this + 1); }
};
static_assert(sizeof(TokenBlock) % alignof(Token) == 0, "tokens follow the header aligned");

// Full-size blocks are kept up to TOKEN_SPARE_MAX bytes: given back at the
// end of a large compile, their memory leaves the process, and the next
// large compile then spends as much time faulting fresh pages in as
// compiling.
SpareTokenBlocks::~SpareTokenBlocks() {
  while (first) {
    TokenBlock *next = first->next;
    _free2(first);
    first = next;
  }
}

namespace {
enum { TOKEN_SPARE_MAX = 4 * 1024 * 1024 };

void TokenBlock_ReleaseAll() {
  TokenBlocks &b = Blocks();
  while (b.newest) {
    TokenBlock *next = b.newest->next;
    size_t bytes = sizeof(TokenBlock) + b.newest->room;
    if (bytes == TOKEN_BLOCK_MAX && b.spare.bytes + bytes <= TOKEN_SPARE_MAX) {
      b.newest->next = b.spare.first;
      b.spare.first = b.newest;
      b.spare.bytes += bytes;
    } else {
      _free2(b.newest);
    }
    b.newest = next;
  }
  b.nextSize = TOKEN_BLOCK_FIRST;
}

// A block with room for size bytes: a spare one when it fits, else a new
// one (null when it cannot be allocated).
TokenBlock *TokenBlock_Take(size_t size) {
  TokenBlocks &b = Blocks();
  if (b.spare.first && size <= b.spare.first->room) {
    TokenBlock *block = b.spare.first;
    b.spare.first = block->next;
    b.spare.bytes -= sizeof(TokenBlock) + block->room;
    return block;
  }
  size_t room = b.nextSize - sizeof(TokenBlock);
  if (room < size) room = size;  // a text longer than any word of a line
  // Every token is written whole before it is read: no need to clear.
  TokenBlock *block = static_cast<TokenBlock *>(Alloc_Raw(sizeof(TokenBlock) + room));
  if (!block) return nullptr;
  if (b.nextSize < TOKEN_BLOCK_MAX) b.nextSize *= 2;
  block->room = room;
  return block;
}

size_t RoundUp(size_t n) { return (n + alignof(Token) - 1) & ~(alignof(Token) - 1); }

void Token_InsertBefore(Token *position, Token *token) {
  token->prev = position->prev;
  token->next = position;
  position->prev->next = token;
  position->prev = token;
}

void Token_Unlink(Token *token) {
  if (token->prev) token->prev->next = token->next;
  if (token->next) token->next->prev = token->prev;
}

int RefineType(int t, const char *p) {
  if ((t == TK_GT || t == TK_LT || t == TK_ASSIGN) &&
      Lex_Classify(static_cast<unsigned char>(p[1])) == TK_ASSIGN)
    return t + 16;
  if (t == TK_BAR && p[1] == '|') return TK_OR;
  if (t == TK_COMMAND && p[1] == '&') return TK_AND;
  return t;
}

int Token_AddN(int type, const char *text, size_t n, int32_t column);

// Words of the line are copied from the rewritten line, and remember where.
void AddWord(int type, const char *text, size_t n) {
  if (Token_AddN(type, text, n, static_cast<int32_t>(text - Line().text))) {
    ++Line().count;
  } else {
    Error_Print(MSG_TOKEN_NO_MEMORY);
  }
}

// A piece of at most TOKEN_TEXT_MAX bytes that splits neither a two-byte
// character nor a "$" from the byte after it.
size_t PieceLength(const char *p, size_t n) {
  size_t fit = Cp932_FitLength(p, n, TOKEN_TEXT_MAX);
  if (fit < n && fit > 1 && p[fit - 1] == '$' && Cp932_FitLength(p, fit - 1, fit - 1) == fit - 1) --fit;
  return fit;
}

// A word too long for one token: text is split into several tokens so
// nothing is lost; anything else is cut with an error.
void AddLongWord(int type, const char *p, size_t n, bool textLine) {
  if (!textLine) {
    char shown[TOKEN_TEXT_MAX + 1];
    size_t fit = Cp932_CopyCut(shown, sizeof shown, p, n);
    Error_PrintAt(Report_Rewritten(static_cast<size_t>(p - Line().text), n), MSG_WORD_TOO_LONG, shown);
    AddWord(type, p, fit);
    return;
  }
  // The first word of a text line is its speaker: how long the name was
  // is kept for whoever reports it.
  if (Line().count == 0) Line().longFirstLength = n;
  int before = Line().count;
  while (n > 0) {
    size_t piece = PieceLength(p, n);
    AddWord(type, p, piece);
    if (before == 0 && Line().count == 1) Line().longFirst = Line().end.prev;
    type = TK_WORD;
    p += piece;
    n -= piece;
  }
}
}  // namespace

int Lex_Classify(unsigned char c) {
  if (c == '\0' || c == '\n') return TK_LINEEND;
  if (c == ';') return TK_COMMENT;
  if (Cp932_IsDigit(c)) return TK_NUMBER;
  if (Cp932_IsAlpha(c) || Cp932_IsLead(c)) return TK_WORD;
  switch (c) {
    case '#': return TK_SPEAKER;
    case '<': return TK_LT;
    case '>': return TK_GT;
    case '&': return TK_COMMAND;
    case '+': return TK_PLUS;
    case '-': return TK_MINUS;
    case '/': return TK_DIV;
    case '*': return TK_MUL;
    case '%': return TK_MOD;
    case '|': return TK_BAR;
    case '=': return TK_ASSIGN;
    case '!': return TK_NE;
    case ' ': return 0;
    default: return TK_OTHER;
  }
}

void Lex_Line() {
  Token_Clear();
  Line().longFirst = nullptr;
  const char *p = Line().text;
  const char *end = p + Line_Preprocess(TextManager_GetLine(), TextManager_GetLineRoom(), Line().text);
  TextManager_SetLineLength(Line_SourceLength());
  bool textLine = false;
  while (p < end) {
    p = Line_SkipSpaces(p);
    int t = Lex_Classify(static_cast<unsigned char>(*p));
    if (t == TK_LINEEND) break;
    t = RefineType(t, p);
    const void *space = memchr(p, ' ', static_cast<size_t>(end - p));
    size_t n =
        space ? static_cast<size_t>(static_cast<const char *>(space) - p) : static_cast<size_t>(end - p);
    if ((t == TK_WORD || t == TK_SPEAKER) && p[n - 1] == ':') t = TK_LABEL;
    if (Line().count == 0) textLine = t == TK_WORD || t == TK_SPEAKER;
    if (t != TK_COMMENT) {
      if (n > TOKEN_TEXT_MAX)
        AddLongWord(t, p, n, textLine);
      else
        AddWord(t, p, n);
    }
    p += n;
  }
}

size_t Lex_WordLength(const Token *token) {
  return token == Line().longFirst ? Line().longFirstLength : strlen(token->text);
}

void Token_Clear() {
  Line().head.next = &Line().end;
  Line().end.prev = &Line().head;
  Line().count = 0;
}

int Token_Add(int type, const char *text) { return Token_AddN(type, text, strlen(text), -1); }

namespace {
// Adds a token holding the first length bytes of text, which stand at column
// of the rewritten line (-1: nowhere in it).
int Token_AddN(int type, const char *text, size_t length, int32_t column) {
  size_t n = length + 1;
  size_t size = RoundUp(sizeof(Token) + n);
  TokenBlocks &b = Blocks();
  if (!b.newest || b.newest->room - b.newest->used < size) {
    TokenBlock *block = TokenBlock_Take(size);
    if (!block) {
      Log_Write(2, MSG_LOG_TOKEN_ADD);
      return 0;
    }
    block->used = 0;
    block->next = b.newest;
    b.newest = block;
  }
  Token *token = reinterpret_cast<Token *>(b.newest->Data() + b.newest->used);
  b.newest->used += size;
  ++b.live;
  token->text = reinterpret_cast<char *>(token + 1);
  memcpy(token->text, text, length);
  token->text[length] = '\0';
  token->type = type;
  token->column = column;
  Token_InsertBefore(&Line().end, token);
  return 1;
}
}  // namespace

Token *Token_GetTop() { return Line().head.next; }

int Token_GetCount() { return Line().count; }

int Token_IsEnd(const Token *token) { return token->next == nullptr; }

int Token_CountRest(const Token *token) {
  int n = 0;
  for (; token && token->next; token = token->next) ++n;
  return n;
}

Token *Token_SplitAt(const char *keyword) {
  for (Token *t = Line().head.next; t->next; t = t->next) {
    if (!Cp932_EqualNoCase(t->text, keyword)) continue;
    Token *first = t->next;
    t->next = &Line().end;
    Line().head.next = first;
    first->prev = &Line().head;
    return first;
  }
  Error_Print(MSG_SPLIT_NOT_FOUND);
  return nullptr;
}

void Token_ReleaseAll() {
  TokenBlock_ReleaseAll();
  Blocks().live = 0;
  Token_Clear();
}

void Token_FreeFrom(Token *token) {
  while (token && token->next) {
    Token *prev = token->prev;
    Token *next = token->next;
    Token_Unlink(token);
    if (--Blocks().live == 0) TokenBlock_ReleaseAll();
    // The remembered neighbour's link now leads to the token that followed.
    token = prev ? prev->next : next;
  }
}
