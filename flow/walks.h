// What the expression compilers keep while they walk (part of the
// compile's session): the postfix items being built and where the walk is.
// Types only, so the session can hold them without calling the compilers.
#pragma once
#include <cstdint>

struct Token;

enum RpnKind { RPN_EMPTY = 0, RPN_NUMBER = 1, RPN_FLAG = 2, RPN_OPERATOR = 3, RPN_END = -1 };

struct RpnItem {
  int32_t kind;
  int32_t op;      // operator code (the token type), else 0
  int32_t number;  // a number's value, else 0
  int32_t *cell;   // a flag's value cell, else null
};

enum { RPN_CAPACITY = 50 };

struct RpnBuilder {
  RpnItem stack[RPN_CAPACITY];
  int stackCount;
  RpnItem items[RPN_CAPACITY];  // the end item included
  int itemCount;
  bool overflowReported;
};

// The walk of the compiler over tokens.
struct ExprWalk {
  RpnBuilder rpn;
  const Token *at;    // the token the walk looks at
  const Token *stop;  // a token that counts as the end, or null
};

// The walk of the compiler over characters.
struct CondWalk {
  RpnBuilder rpn;
  const char *at;  // the character the walk looks at
  // Where the condition being compiled was read from, for the places of its
  // flags: its first byte in the list token's text, when the text compiled
  // is the same bytes but the quotes the reading dropped, else null.
  const Token *list;
  const char *listFrom;
  const char *text;  // the condition's first character
};
