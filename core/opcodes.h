// The one table of scenario-code records. Every record kind is one line:
//   X(opcode, NAME, size, "fields", "strings")
// fields:  "name:type@offset ..." in offset order; type is one of
//          u16 s16 u32 s32, pos (u32 code position: 0 or a record start),
//          cell (u32 address of a flag's value cell), fname (u32 address of
//          a flag's name copy), rgb (u32 colour, red in the low byte).
// strings: "name@lengthOffset:limit ..." in the order the strings follow the
//          record; the u16 at lengthOffset holds the string's length with
//          its NUL (0 when refused), limit is the largest accepted length.
// Emitters, the disassembler and the verifier all read this table.
#pragma once
#include <cstdint>

// clang-format off
#define SCENAC_OPCODES(X)                                                                            \
  X(0, FI, 4, "", "")                                                       /* fade in */            \
  X(1, FO, 8, "colour:s32@4", "")                                           /* fade out */           \
  X(2, CG, 10, "kind:u16@4 zero:u16@8", "file@6:260")                       /* picture */            \
  X(3, CG_BG, 10, "kind:u16@4 zero:u16@8", "file@6:260")                    /* background picture */ \
  X(4, CHAR, 12, "position:u16@4", "name1@10:255 name2@8:255 name3@6:260")  /* character */          \
  X(5, CLEAR, 6, "position:u16@4", "")                                      /* clear; ends script */ \
  X(6, TEXTMODE, 6, "mode:u16@4", "")                                       /* text mode */          \
  X(7, TEXTSPEED, 8, "speed:s32@4", "")                                     /* text speed */         \
  X(8, SOUND, 6, "number:u16@4", "")                                        /* music */              \
  X(9, SOUNDSTOP, 6, "fade:u16@4", "")                                      /* music stop */         \
  X(10, SOUND_CTRL, 6, "loopOff:u16@4", "")                                 /* music loop */         \
  X(11, VOICE, 10, "stop:u16@8", "voice@6:255 option@4:255")                /* voice */              \
  X(12, SE, 6, "", "file@4:255")                                            /* sound effect */       \
  X(13, IF, 8, "next:pos@4", "")                                            /* conditional */        \
  X(14, PARAMETER, 8, "name:fname@4", "")                                   /* flag assignment */    \
  X(15, WAIT, 6, "value:s16@4", "")                                         /* wait */               \
  X(20, GOTO, 8, "target:pos@4", "")                                        /* jump to label */      \
  X(21, GOTOTEXT, 8, "", "file@6:255 second@4:255")                         /* jump to scenario */   \
  X(22, TEXT, 6, "", "text@4:2048")                                         /* text piece */         \
  X(23, SPEAKER, 10, "brackets:u16@4", "name@6:260 voice@8:255")            /* speaker */            \
  X(24, JUMP, 12, "target:pos@8", "text@4:260 label@6:256")                 /* jump list entry */    \
  X(25, JUMP_END, 4, "", "")                                                /* jump list ends */     \
  X(26, JUMP_BEGIN, 4, "", "")                                              /* jump list begins */   \
  X(27, JUMPTEXT, 12, "", "text@4:260 target@8:255")                        /* file list entry */    \
  X(28, JUMPTEXT_END, 4, "", "")                                            /* file list ends */     \
  X(29, JUMPTEXT_BEGIN, 4, "", "")                                          /* file list begins */   \
  X(30, CJUMP, 20, "target:pos@8", "text@4:260")                            /* cond. jump entry */   \
  X(31, CJUMP_END, 4, "", "")                                               /* cond. jumps end */    \
  X(32, CJUMP_BEGIN, 4, "", "")                                             /* cond. jumps begin */  \
  X(33, CJUMPTEXT, 14, "", "text@4:260 target@6:255")                       /* cond. file entry */   \
  X(34, CJUMPTEXT_END, 4, "", "")                                           /* cond. files end */    \
  X(35, CJUMPTEXT_BEGIN, 4, "", "")                                         /* cond. files begin */  \
  X(36, PAGE_BREAK, 4, "", "")                                              /* page ends */          \
  X(37, END, 4, "", "")                                                     /* end of script */      \
  X(38, ITEM, 16, "kind:s16@4 op:u16@6 number:s32@8 cell:cell@12", "")      /* expression item */    \
  X(39, DURATION, 6, "ms:u16@4", "")                                        /* effect duration */    \
  X(40, FONTSIZE, 8, "size:s32@4", "")                                      /* font size */          \
  X(41, FONTPOSITION, 6, "position:u16@4", "")                              /* font position */      \
  X(42, CHARMODE, 6, "mode:u16@4", "")                                      /* character mode */     \
  X(43, SJ, 6, "mode:u16@4", "")                                            /* game screen mode */   \
  X(44, CG_H, 8, "option:u16@4 number:u16@6", "")                           /* picture, scrolled */  \
  X(47, MWC, 6, "", "name@4:255")                                           /* window name */        \
  X(49, OB, 16, "hide:u16@6 n1:s32@8 n2:s32@12", "name@4:260")              /* window object */      \
  X(50, MW, 6, "on:u16@4", "")                                              /* text window on/off */ \
  X(51, SCR, 16, "direction:u16@4 first:s32@8 second:s32@12", "")           /* screen scroll */      \
  X(52, COLOR, 8, "colour:rgb@4", "")                                       /* text colour */        \
  X(53, CG_ORG, 16, "origin:s32@12", "")                                    /* picture origin */     \
  X(54, BGCOLOR, 8, "colour:s32@4", "")                                     /* background colour */  \
  X(55, LINE_END, 4, "", "")                                                /* text line ends */     \
  X(56, SPEAKER_END, 4, "", "")                                             /* speaker part ends */  \
  X(57, BLOCK_OPEN, 4, "", "")                                              /* text block opens */   \
  X(58, READMARK, 8, "mark:u32@4", "")                                      /* read mark */          \
  X(59, PAGE, 8, "mark:u32@4", "")                                          /* page end, its mark */ \
  X(60, EFFECT, 8, "effect:s32@4", "")                                      /* effect, -1 none */    \
  X(62, CLOCK, 8, "on:s32@4", "")                                           /* clock */              \
  X(63, TEXT_BEGIN, 4, "", "")                                              /* text begins */        \
  X(64, SYNC, 4, "", "")                                                    /* 6 bytes: u16 0 */     \
  X(65, NARRATION_END, 4, "", "")                                           /* narration ends */     \
  X(66, TEXTSPEED_MODE, 8, "value:u32@4", "")                               /* text speed mode */    \
  X(67, PAGE_WAIT, 4, "", "")                                               /* page ends */          \
  X(68, TABLE, 6, "", "name@4:2048")                                        /* table screen */       \
  X(69, PLAN, 4, "", "")                                                    /* plan screen */        \
  X(70, STATE, 8, "on:s32@4", "")                                           /* state display */      \
  X(71, PAGE_CLEAR, 4, "", "")                                              /* page ends */          \
  X(72, ITEMLIST, 8, "on:s32@4", "")                                        /* item list display */ 
// clang-format on

enum Op : uint16_t {
#define SCENAC_OP_ENUM(code, name, size, fields, strings) OP_##name = code,
  SCENAC_OPCODES(SCENAC_OP_ENUM)
#undef SCENAC_OP_ENUM
};

enum { OP_COUNT = 73, OP_MAX_FIELDS = 8, OP_MAX_STRINGS = 4 };
// Record 64 is the one kind written with two sizes.
enum { OP_SYNC_SIZE_LONG = 6 };

enum FieldType { FT_U16, FT_S16, FT_U32, FT_S32, FT_POS, FT_CELL, FT_FNAME, FT_RGB };

struct OpField {
  const char *name;  // points into the table's text; not NUL-ended at the name
  int nameLength;
  FieldType type;
  int offset;
  int width;  // 2 or 4
};

struct OpString {
  const char *name;
  int nameLength;
  int lengthOffset;
  int limit;
};

struct OpInfo {
  int code;
  const char *name;
  int size;
  int fieldCount;
  OpField fields[OP_MAX_FIELDS];
  int stringCount;
  OpString strings[OP_MAX_STRINGS];
};

// The record kind's description, or null for a number nothing emits.
const OpInfo *Op_Info(int code);
// Whether size is a valid size for the kind (record 64 has two).
bool Op_SizeIsValid(const OpInfo *info, int size);
// The field or string index called name, or -1 (for readers of code).
int Op_FieldIndex(const OpInfo *info, const char *name);
int Op_StringIndex(const OpInfo *info, const char *name);

// The rows are parsed while the library compiles: the table is a constant,
// and emitters name fields through RECORD_FIELD(op, field) and
// RECORD_STRING(op, string), which are looked up in the same parse. A
// misspelt name, or a row whose text does not parse, stops the build.
namespace optable {
// Reached only for a name or row that does not parse. It is no constant
// expression, so the compiler rejects any constant that reaches it.
void NotInTheTable();

constexpr bool SameName(const char *name, int length, const char *wanted) {
  for (int i = 0; i < length; ++i)
    if (wanted[i] != name[i]) return false;  // also stops at a shorter wanted
  return wanted[length] == '\0';
}

constexpr const char *SkipSpaces(const char *s) {
  while (*s == ' ') ++s;
  return s;
}

constexpr const char *Find(const char *s, char c) {
  while (*s && *s != c) ++s;
  if (!*s) NotInTheTable();
  return s;
}

constexpr int ReadNumber(const char **s) {
  if (**s < '0' || **s > '9') NotInTheTable();
  int n = 0;
  for (; **s >= '0' && **s <= '9'; ++*s) n = n * 10 + (**s - '0');
  return n;
}

constexpr FieldType ParseType(const char *t, int n) {
  if (SameName(t, n, "u16")) return FT_U16;
  if (SameName(t, n, "s16")) return FT_S16;
  if (SameName(t, n, "u32")) return FT_U32;
  if (SameName(t, n, "s32")) return FT_S32;
  if (SameName(t, n, "pos")) return FT_POS;
  if (SameName(t, n, "cell")) return FT_CELL;
  if (SameName(t, n, "fname")) return FT_FNAME;
  if (SameName(t, n, "rgb")) return FT_RGB;
  NotInTheTable();
  return FT_U16;
}

// "name:type@offset" items separated by spaces.
constexpr int ParseFields(const char *s, OpField *out) {
  int count = 0;
  for (s = SkipSpaces(s); *s; s = SkipSpaces(s)) {
    if (count == OP_MAX_FIELDS) NotInTheTable();
    const char *colon = Find(s, ':');
    const char *at = Find(colon, '@');
    OpField &f = out[count++];
    f.name = s;
    f.nameLength = static_cast<int>(colon - s);
    f.type = ParseType(colon + 1, static_cast<int>(at - colon - 1));
    f.width = (f.type == FT_U16 || f.type == FT_S16) ? 2 : 4;
    s = at + 1;
    f.offset = ReadNumber(&s);
  }
  return count;
}

// "name@offset:limit" items separated by spaces.
constexpr int ParseStrings(const char *s, OpString *out) {
  int count = 0;
  for (s = SkipSpaces(s); *s; s = SkipSpaces(s)) {
    if (count == OP_MAX_STRINGS) NotInTheTable();
    const char *at = Find(s, '@');
    OpString &str = out[count++];
    str.name = s;
    str.nameLength = static_cast<int>(at - s);
    s = at + 1;
    str.lengthOffset = ReadNumber(&s);
    if (*s != ':') NotInTheTable();
    ++s;
    str.limit = ReadNumber(&s);
  }
  return count;
}

struct Table {
  OpInfo infos[OP_COUNT];
  bool known[OP_COUNT];
};

constexpr Table Build() {
  Table table{};
#define SCENAC_OP_PARSE(c, n, sz, f, st)                 \
  {                                                      \
    OpInfo &info = table.infos[c];                       \
    info.code = c;                                       \
    info.name = #n;                                      \
    info.size = sz;                                      \
    info.fieldCount = ParseFields(f, info.fields);       \
    info.stringCount = ParseStrings(st, info.strings);   \
    table.known[c] = true;                               \
  }
  SCENAC_OPCODES(SCENAC_OP_PARSE)
#undef SCENAC_OP_PARSE
  return table;
}

inline constexpr Table kTable = Build();

constexpr uint32_t FieldKey(int code, const char *name) {
  const OpInfo &info = kTable.infos[code];
  for (int i = 0; i < info.fieldCount; ++i) {
    const OpField &f = info.fields[i];
    if (SameName(f.name, f.nameLength, name))
      return static_cast<uint32_t>(code) | static_cast<uint32_t>(f.offset) << 8 |
             static_cast<uint32_t>(f.width) << 16;
  }
  NotInTheTable();
  return 0;
}

constexpr uint32_t StringIndex(int code, const char *name) {
  const OpInfo &info = kTable.infos[code];
  for (int i = 0; i < info.stringCount; ++i)
    if (SameName(info.strings[i].name, info.strings[i].nameLength, name)) return static_cast<uint32_t>(i);
  NotInTheTable();
  return 0;
}
}  // namespace optable

// A field of one record kind: where it sits and how wide it is.
struct OpFieldRef {
  uint8_t op;
  uint8_t offset;
  uint8_t width;
};

// An inline string of one record kind: its length field and its limit.
struct OpStringRef {
  uint8_t op;
  uint8_t lengthOffset;
  uint16_t limit;
};

template <uint32_t Key>
inline constexpr OpFieldRef kOpField = {static_cast<uint8_t>(Key), static_cast<uint8_t>(Key >> 8),
                                        static_cast<uint8_t>(Key >> 16)};

template <int Code, uint32_t Index>
inline constexpr OpStringRef kOpString = {
    static_cast<uint8_t>(Code), static_cast<uint8_t>(optable::kTable.infos[Code].strings[Index].lengthOffset),
    static_cast<uint16_t>(optable::kTable.infos[Code].strings[Index].limit)};

// RECORD_FIELD(OP_CG_H, option): the field "option" of record kind 44. The
// kind is any constant, a template's parameter too.
#define RECORD_FIELD(op, field) kOpField<optable::FieldKey(op, #field)>
// RECORD_STRING(OP_CG, file): the inline string "file" of record kind 2.
#define RECORD_STRING(op, string) kOpString<op, optable::StringIndex(op, #string)>
