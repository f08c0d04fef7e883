// Tokens: the space-separated words of one preprocessed line, typed by
// their first bytes, in a list that every statement compiler reads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "source/preprocess.h"

enum TokenType {
  TK_END = -1,  // the end sentinel
  TK_OTHER = 1,
  TK_NUMBER = 2,
  TK_WORD = 3,
  TK_LABEL = 4,
  TK_SPEAKER = 5,
  TK_PLUS = 6,
  TK_MINUS = 7,
  TK_MUL = 8,
  TK_DIV = 9,
  TK_MOD = 10,
  TK_LINEEND = 11,
  TK_GT = 12,
  TK_LT = 13,
  TK_BAR = 15,
  TK_ASSIGN = 16,
  TK_COMMAND = 17,
  TK_AND = 18,
  TK_GE = 28,
  TK_LE = 29,
  TK_NE = 30,
  TK_OR = 31,
  TK_EQ = 32,
  TK_COMMENT = 34,
};

enum { TOKEN_TEXT_MAX = 259 };

struct Token {
  Token *next;  // null only for an end sentinel
  Token *prev;
  char *text;
  int32_t type;
  int32_t column;  // where its text starts in the rewritten line, or -1
};

// The current line's words between two sentinels, and the rewritten line
// they are copied from (part of the compile's session).
struct TokenLine {
  Token head;
  Token end;
  int count;
  char emptyText[1];  // the sentinels' text
  // The first word when it was too long for one token and was split, with
  // its whole length; null when it was not.
  const Token *longFirst;
  size_t longFirstLength;
  char text[LINE_BUFFER_SIZE];
};

// The blocks a compile's tokens are carved from (part of the compile's
// session): a compile makes a token per word and keeps them all to its end.
// Blocks grow from small to TOKEN_BLOCK_MAX, so a short script clears little.
enum { TOKEN_BLOCK_FIRST = 1024, TOKEN_BLOCK_MAX = 32 * 1024 };
struct TokenBlock;
struct SpareTokenBlocks {
  TokenBlock *first;
  size_t bytes;
  ~SpareTokenBlocks();  // they go when the library unloads
};
struct TokenBlocks {
  TokenBlock *newest;  // the blocks in use, the newest first
  size_t nextSize = TOKEN_BLOCK_FIRST;
  long live;  // tokens in use
  // Full-size blocks of an earlier compile, kept for the next one.
  SpareTokenBlocks spare;
};

void Lex_Line();
int Lex_Classify(unsigned char c);
// The length of the word a token of the current line was read from: more
// than its text when the word was too long for one token and was split.
size_t Lex_WordLength(const Token *token);
void Token_Clear();
int Token_Add(int type, const char *text);
Token *Token_GetTop();
int Token_GetCount();
int Token_IsEnd(const Token *token);
int Token_CountRest(const Token *token);
Token *Token_SplitAt(const char *keyword);
void Token_FreeFrom(Token *token);
// Frees every token at once, at the end of a compile, and empties the list.
void Token_ReleaseAll();
