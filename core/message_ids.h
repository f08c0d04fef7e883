// The stable number of every message the library reports, by the name of
// its text in the module's messages.utf8.h. Hosts key hints, rules and
// translations on these numbers, so a number is never changed or reused:
// a new message takes the next free number of its module's hundred.
// Error_Print(MSG_X, ...) finds MSG_X_ID by name, so a message without a
// number here does not build.
#pragma once
#include <cstdint>

#define SCENAC_MESSAGE_IDS(X)             \
  /* compile driver and dispatch */       \
  X(MSG_FILE_NOT_FOUND, 100)              \
  X(MSG_NO_MACRO_FILE, 101)               \
  X(MSG_ERROR_COUNT, 102)                 \
  X(MSG_COMPILE_OK, 103)                  \
  X(MSG_STRING_TOO_LONG, 104)             \
  X(MSG_CODE_OVERFLOW, 105)               \
  X(MSG_NOT_A_STATEMENT, 106)             \
  X(MSG_UNKNOWN_COMMAND, 107)             \
  X(MSG_NO_MEMORY_LEX, 108)               \
  X(MSG_NOT_SUPPORTED_YET, 109)           \
  /* macro file, preprocessing, lexer */  \
  X(MSG_MACRO_NO_MEMORY, 200)             \
  X(MSG_MACRO_NO_EQUALS, 201)             \
  X(MSG_MACRO_ADD_FAILED, 202)            \
  X(MSG_MACRO_UNDEFINED, 203)             \
  X(MSG_MACRO_NAME_TOO_LONG, 204)         \
  X(MSG_MACRO_BODY_TOO_LONG, 205)         \
  X(MSG_LINE_TOO_LONG, 206)               \
  X(MSG_WORD_TOO_LONG, 207)               \
  X(MSG_TOKEN_NO_MEMORY, 208)             \
  X(MSG_SPLIT_NOT_FOUND, 209)             \
  /* text lines */                        \
  X(MSG_SPEAKER_LINE_ERROR, 300)          \
  X(MSG_NO_SPEAKER_NAME, 301)             \
  X(MSG_NO_CLOSING_PAREN, 302)            \
  /* labels, expressions, flow commands */ \
  X(MSG_LABEL_ERROR, 400)                 \
  X(MSG_LABEL_DUPLICATE, 401)             \
  X(MSG_LABEL_NOT_RECORDED, 402)          \
  X(MSG_EXPR_BAD_OPERATOR, 403)           \
  X(MSG_COND_BAD_OPERATOR, 404)           \
  X(MSG_FLAG_NOT_REGISTERED, 405)         \
  X(MSG_STACK_OVER, 406)                  \
  X(MSG_STACK_EMPTY, 407)                 \
  X(MSG_EXPR_TOO_MANY_ITEMS, 408)         \
  X(MSG_JUMP_COMMAND_ERROR, 409)          \
  X(MSG_CJUMP_COMMAND_ERROR, 410)         \
  X(MSG_LIST_NO_OPEN, 411)                \
  X(MSG_LIST_NOT_CLOSED, 412)             \
  X(MSG_ARG_TOO_LONG, 413)                \
  X(MSG_GOTO_NO_LABEL, 414)               \
  X(MSG_GOTOTEXT_NO_FILE, 415)            \
  X(MSG_WAIT_NOT_NUMBER, 416)             \
  X(MSG_IF_NO_THEN, 417)                  \
  X(MSG_PARAMETER_NO_TARGET, 418)         \
  X(MSG_PARAMETER_NO_ASSIGN, 419)         \
  X(MSG_PARAMETER_UNKNOWN_FLAG, 420)      \
  /* presentation commands */             \
  X(MSG_CG_TOO_FEW, 500)                  \
  X(MSG_CG_BG_TOO_FEW, 501)               \
  X(MSG_CG_ORG_TOO_FEW, 502)              \
  X(MSG_CG_ORG_NO_OPTION, 503)            \
  X(MSG_CG_H_NO_OPTION, 504)              \
  X(MSG_CHAR_TOO_FEW, 505)                \
  X(MSG_SHAK_TOO_FEW, 506)                \
  X(MSG_SHAK_BAD_PARAMETER, 507)          \
  X(MSG_BGCOLOR_TOO_FEW, 508)             \
  X(MSG_SCR_COUNT, 509)                   \
  X(MSG_SCR_BAD_PARAMETER, 510)           \
  X(MSG_TEXTMODE_TOO_FEW, 511)            \
  X(MSG_TEXTMODE_UNKNOWN, 512)            \
  X(MSG_TEXTSPEED_TOO_FEW, 513)           \
  X(MSG_TEXTSPEED_UNKNOWN, 514)           \
  X(MSG_FONTSIZE_DEFAULT, 515)            \
  X(MSG_FONTSIZE_BAD_OPTION, 516)         \
  X(MSG_FONTPOSITION_DEFAULT, 517)        \
  X(MSG_FONTPOSITION_NOT_WORD, 518)       \
  X(MSG_FONTPOSITION_UNKNOWN, 519)        \
  X(MSG_CHARMODE_DEFAULT, 520)            \
  X(MSG_CHARMODE_UNKNOWN, 521)            \
  X(MSG_MWC_MISSING, 522)                 \
  X(MSG_OB_COUNT, 523)                    \
  X(MSG_OB_BAD_OPTION, 524)               \
  X(MSG_MW_TOO_FEW, 525)                  \
  X(MSG_MW_BAD_PARAMETER, 526)            \
  X(MSG_SOUND_COUNT, 527)                 \
  X(MSG_SOUNDSTOP_BAD_OPTION, 528)        \
  X(MSG_SOUNDSTOP_NOT_NUMBER, 529)        \
  X(MSG_SOUND_CTRL_TOO_FEW, 530)          \
  X(MSG_SOUND_CTRL_BAD_OPTION, 531)       \
  X(MSG_SOUND_CTRL_BAD_PARAMETER, 532)    \
  X(MSG_SE_MISSING, 533)                  \
  X(MSG_VOICE_TOO_FEW, 534)               \
  X(MSG_VOICE_UNCLOSED, 535)              \
  X(MSG_VOICE_BAD_OPTION, 536)            \
  X(MSG_SJ_UNKNOWN, 537)                  \
  X(MSG_CLOCK_TOO_FEW, 538)               \
  X(MSG_CLOCK_BAD_PARAMETER, 539)         \
  X(MSG_STATE_TOO_FEW, 540)               \
  X(MSG_STATE_BAD_PARAMETER, 541)         \
  X(MSG_ITEMLIST_TOO_FEW, 542)            \
  X(MSG_ITEMLIST_BAD_PARAMETER, 543)      \
  X(MSG_TABLE_TOO_FEW, 544)

enum MessageId : int32_t {
  MSG_NONE_ID = 0,
#define SCENAC_MESSAGE_ID_ENUM(name, number) name##_ID = number,
  SCENAC_MESSAGE_IDS(SCENAC_MESSAGE_ID_ENUM)
#undef SCENAC_MESSAGE_ID_ENUM
};

// A message text travelling with its number, for the few handlers that
// choose their message from a table: MESSAGE(MSG_X).
struct Message {
  MessageId id;
  const char *text;
};
#define MESSAGE(name) (Message{name##_ID, name})

// The name of a message number without its "MSG_" ("UNKNOWN_COMMAND"), or
// null for a number no message has.
const char *Message_IdName(int32_t id);
