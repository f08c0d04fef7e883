// Writes include/scenac_records.h, the public description of every record
// kind, from the library's opcode table, so that the header an engine
// builds against can never disagree with what the compiler emits.
//   records_header OUTPUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "core/opcodes.h"
#include "flow/rpn.h"
#include "source/token.h"

namespace {
FILE *g_out;
std::set<std::string> g_macros;

void Die(const char *what, const std::string &detail) {
  fprintf(stderr, "records_header: %s: %s\n", what, detail.c_str());
  exit(1);
}

std::string Upper(const char *s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>(s[i] >= 'a' && s[i] <= 'z' ? s[i] - 32 : s[i]);
  return out;
}

// Every macro name is written once; two table names that meet in one
// macro would otherwise make the header silently ambiguous.
void Define(const std::string &name, long value, const std::string &comment) {
  if (!g_macros.insert(name).second) Die("two definitions of", name);
  fprintf(g_out, "#define %-34s %ld%s%s\n", name.c_str(), value, comment.empty() ? "" : " /* ",
          comment.empty() ? "" : (comment + " */").c_str());
}

const char *TypeName(FieldType t) {
  static const char *const kNames[] = {"U16", "S16", "U32", "S32", "POS", "CELL", "FNAME", "RGB"};
  return kNames[t];
}

const char *TypeHelp(FieldType t) {
  switch (t) {
    case FT_U16: return "u16";
    case FT_S16: return "i16";
    case FT_U32: return "u32";
    case FT_S32: return "i32";
    case FT_POS: return "u32 code offset: 0 or the start of a record";
    case FT_CELL: return "u32 address of a flag's value cell (int32_t)";
    case FT_FNAME: return "u32 address of a flag's name (the flag table's copy)";
    case FT_RGB: return "u32 colour: red bits 0-7, green 8-15, blue 16-23";
  }
  return "";
}

// The other total size a kind may have besides its usual one, or 0.
int AlternativeSize(const OpInfo *info) {
  for (int size = 4; size < 256; ++size)
    if (size != info->size && Op_SizeIsValid(info, size)) return size;
  return 0;
}

void WriteKind(const OpInfo *info) {
  std::string kind = info->name;
  fprintf(g_out, "\n/* %d %s */\n", info->code, info->name);
  Define("SCENAC_OP_" + kind, info->code, "");
  Define("SCENAC_OP_" + kind + "_SIZE", info->size, "total size, header included, strings not");
  if (int alt = AlternativeSize(info)) Define("SCENAC_OP_" + kind + "_SIZE_ALT", alt, "the other size it may have");
  Define("SCENAC_OP_" + kind + "_STRINGS", info->stringCount, "strings that follow it");
  for (int i = 0; i < info->fieldCount; ++i) {
    const OpField &f = info->fields[i];
    Define("SCENAC_" + kind + "_" + Upper(f.name, f.nameLength), f.offset, TypeHelp(f.type));
  }
  for (int i = 0; i < info->stringCount; ++i) {
    const OpString &s = info->strings[i];
    std::string base = "SCENAC_" + kind + "_" + Upper(s.name, s.nameLength);
    Define(base + "_LENGTH", s.lengthOffset,
           "u16 length, NUL counted, of string " + std::to_string(i + 1) + " (0: refused, absent)");
    Define(base + "_MAX", s.limit, "its largest length");
  }
}

void WriteTableRow(const OpInfo *info) {
  if (!info) {
    fputs("  {0, 0, 0, 0, 0, {{0, 0, 0}}, {{0, 0, 0}}},\n", g_out);
    return;
  }
  fprintf(g_out, "  {\"%s\", %d, %d, %d, %d, {", info->name, info->size, AlternativeSize(info), info->fieldCount,
          info->stringCount);
  if (info->fieldCount == 0) fputs("{0, 0, 0}", g_out);
  for (int i = 0; i < info->fieldCount; ++i) {
    const OpField &f = info->fields[i];
    fprintf(g_out, "%s{\"%.*s\", SCENAC_FIELD_%s, %d}", i ? ", " : "", f.nameLength, f.name, TypeName(f.type),
            f.offset);
  }
  fputs("}, {", g_out);
  if (info->stringCount == 0) fputs("{0, 0, 0}", g_out);
  for (int i = 0; i < info->stringCount; ++i) {
    const OpString &s = info->strings[i];
    fprintf(g_out, "%s{\"%.*s\", %d, %d}", i ? ", " : "", s.nameLength, s.name, s.lengthOffset, s.limit);
  }
  fprintf(g_out, "}}, /* %d */\n", info->code);
}

// The operator codes of the item records are the token types of the
// operators; the symbol is how a script writes each.
struct Operator {
  int code;
  const char *name;
  const char *symbol;
};
const Operator kOperators[] = {
    {TK_MUL, "MUL", "*"}, {TK_DIV, "DIV", "/"}, {TK_MOD, "MOD", "%"}, {TK_PLUS, "ADD", "+"},
    {TK_MINUS, "SUB", "-"}, {TK_GT, "GT", ">"}, {TK_LT, "LT", "<"},   {TK_GE, "GE", ">="},
    {TK_LE, "LE", "<="},   {TK_EQ, "EQ", "=="},  {TK_NE, "NE", "!="},  {TK_AND, "AND", "&&"},
    {TK_OR, "OR", "||"},
};

const char kPreamble[] =
    "/* scenac_records.h: the layout of every record of scenario code.\n"
    " * Generated from the library's opcode table when the library is built;\n"
    " * do not edit. Plain C; all multi-byte fields are little-endian.\n"
    " *\n"
    " * A record is a u16 opcode, a u16 total size (header included) and its\n"
    " * payload. Strings are not in the payload: each follows the record, NUL-\n"
    " * terminated Shift_JIS, in the order the kind lists them, and the payload\n"
    " * holds each string's length with its NUL (0 when the string was refused\n"
    " * and is absent). The next record starts at: start + size + the sum of\n"
    " * the string lengths. SCENAC_<KIND>_<FIELD> is a field's offset from the\n"
    " * record start; SCENAC_<KIND>_<STRING>_LENGTH the offset of a string's\n"
    " * length field. */\n"
    "#ifndef SCENAC_RECORDS_H\n"
    "#define SCENAC_RECORDS_H\n"
    "\n"
    "#include <stdint.h>\n"
    "\n"
    "#ifdef __cplusplus\n"
    "extern \"C\" {\n"
    "#endif\n"
    "\n"
    "#define SCENAC_RECORD_OPCODE 0 /* u16 */\n"
    "#define SCENAC_RECORD_SIZE 2   /* u16 */\n"
    "#define SCENAC_RECORD_HEADER 4\n";

const char kHelpers[] =
    "\n"
    "/* Field types of scenac_record_kinds[].fields[].type. */\n"
    "#define SCENAC_FIELD_U16 0\n"
    "#define SCENAC_FIELD_S16 1\n"
    "#define SCENAC_FIELD_U32 2\n"
    "#define SCENAC_FIELD_S32 3\n"
    "#define SCENAC_FIELD_POS 4   /* u32 code offset */\n"
    "#define SCENAC_FIELD_CELL 5  /* u32 address of a flag's value cell */\n"
    "#define SCENAC_FIELD_FNAME 6 /* u32 address of a flag's name */\n"
    "#define SCENAC_FIELD_RGB 7   /* u32 colour */\n"
    "\n"
    "typedef struct {\n"
    "  const char *name;\n"
    "  uint8_t type; /* SCENAC_FIELD_... */\n"
    "  uint8_t offset;\n"
    "} ScenacRecordField;\n"
    "\n"
    "typedef struct {\n"
    "  const char *name;\n"
    "  uint8_t lengthOffset; /* where its u16 length lies in the record */\n"
    "  uint16_t max;         /* its largest length, NUL counted */\n"
    "} ScenacRecordString;\n"
    "\n"
    "/* One record kind; name is null for an opcode nothing emits. */\n"
    "typedef struct {\n"
    "  const char *name;\n"
    "  uint16_t size;    /* total size, header included */\n"
    "  uint16_t sizeAlt; /* another size the kind may have, or 0 */\n"
    "  uint8_t fieldCount;\n"
    "  uint8_t stringCount;\n"
    "  ScenacRecordField fields[%d];\n"
    "  ScenacRecordString strings[%d];\n"
    "} ScenacRecordKind;\n"
    "\n";

const char kFunctions[] =
    "\n"
    "static inline uint16_t scenac_read_u16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }\n"
    "static inline uint32_t scenac_read_u32(const uint8_t *p) {\n"
    "  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;\n"
    "}\n"
    "\n"
    "/* The kind of the record at code + offset, or null when code[0..size)\n"
    " * holds no whole record header of a known kind with a valid size there. */\n"
    "static inline const ScenacRecordKind *scenac_record_kind(const uint8_t *code, int32_t size, int32_t offset) {\n"
    "  const ScenacRecordKind *kind;\n"
    "  uint16_t op, bytes;\n"
    "  if (offset < 0 || size - offset < SCENAC_RECORD_HEADER) return 0;\n"
    "  op = scenac_read_u16(code + offset);\n"
    "  bytes = scenac_read_u16(code + offset + SCENAC_RECORD_SIZE);\n"
    "  if (op >= SCENAC_OPCODE_COUNT || !scenac_record_kinds[op].name) return 0;\n"
    "  kind = &scenac_record_kinds[op];\n"
    "  if (bytes != kind->size && (kind->sizeAlt == 0 || bytes != kind->sizeAlt)) return 0;\n"
    "  return bytes <= size - offset ? kind : 0;\n"
    "}\n"
    "\n"
    "/* The string of number index (from 0) of the record at code + offset, or\n"
    " * null when it is absent (length 0) or does not lie within code[0..size). */\n"
    "static inline const char *scenac_record_string(const uint8_t *code, int32_t size, int32_t offset, int index) {\n"
    "  const ScenacRecordKind *kind = scenac_record_kind(code, size, offset);\n"
    "  int32_t at;\n"
    "  int i;\n"
    "  if (!kind || index < 0 || index >= kind->stringCount) return 0;\n"
    "  at = offset + scenac_read_u16(code + offset + SCENAC_RECORD_SIZE);\n"
    "  for (i = 0; i <= index; ++i) {\n"
    "    uint16_t length = scenac_read_u16(code + offset + kind->strings[i].lengthOffset);\n"
    "    if (length > size - at || (length && code[at + length - 1] != 0)) return 0;\n"
    "    if (i == index) return length ? (const char *)(code + at) : 0;\n"
    "    at += length;\n"
    "  }\n"
    "  return 0;\n"
    "}\n"
    "\n"
    "/* Where the record after the one at code + offset starts, or -1 when\n"
    " * that record is damaged or runs past code[0..size). */\n"
    "static inline int32_t scenac_record_next(const uint8_t *code, int32_t size, int32_t offset) {\n"
    "  const ScenacRecordKind *kind = scenac_record_kind(code, size, offset);\n"
    "  int32_t at;\n"
    "  int i;\n"
    "  if (!kind) return -1;\n"
    "  at = offset + scenac_read_u16(code + offset + SCENAC_RECORD_SIZE);\n"
    "  for (i = 0; i < kind->stringCount; ++i) {\n"
    "    uint16_t length = scenac_read_u16(code + offset + kind->strings[i].lengthOffset);\n"
    "    if (length > size - at || (length && code[at + length - 1] != 0)) return -1;\n"
    "    at += length;\n"
    "  }\n"
    "  return at;\n"
    "}\n";
}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) Die("usage", "records_header OUTPUT");
  std::string tmp = std::string(argv[1]) + ".tmp";
  g_out = fopen(tmp.c_str(), "wb");
  if (!g_out) Die("cannot write", tmp);

  fputs(kPreamble, g_out);
  Define("SCENAC_OPCODE_COUNT", OP_COUNT, "opcodes are 0 to this - 1; not every number is used");
  Define("SCENAC_CODE_CAPACITY", 0x200000, "the code buffer's size in bytes");
  for (int code = 0; code < OP_COUNT; ++code)
    if (const OpInfo *info = Op_Info(code)) WriteKind(info);

  fputs("\n/* Item records (SCENAC_OP_ITEM): an expression in postfix order, one item a\n"
        " * record, closed by one record of kind SCENAC_RPN_END. A number pushes its\n"
        " * value, a flag its cell's value, an operator pops the right operand, then\n"
        " * the left, and pushes the result. */\n",
        g_out);
  Define("SCENAC_RPN_NUMBER", RPN_NUMBER, "SCENAC_ITEM_NUMBER holds the value");
  Define("SCENAC_RPN_FLAG", RPN_FLAG, "SCENAC_ITEM_CELL holds the flag's cell");
  Define("SCENAC_RPN_OPERATOR", RPN_OPERATOR, "SCENAC_ITEM_OP holds an operator code");
  Define("SCENAC_RPN_END", RPN_END, "the end record");
  fputs("/* Operator codes. */\n", g_out);
  for (const Operator &o : kOperators) Define(std::string("SCENAC_RPN_OP_") + o.name, o.code, o.symbol);

  fprintf(g_out, kHelpers, OP_MAX_FIELDS, OP_MAX_STRINGS);
  fputs("/* Every opcode's kind, indexed by opcode. */\n"
        "static const ScenacRecordKind scenac_record_kinds[SCENAC_OPCODE_COUNT] = {\n",
        g_out);
  for (int code = 0; code < OP_COUNT; ++code) WriteTableRow(Op_Info(code));
  fputs("};\n", g_out);
  fputs(kFunctions, g_out);
  fputs("\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n", g_out);
  if (fclose(g_out) != 0) Die("cannot write", tmp);
  remove(argv[1]);  // rename does not replace a file everywhere
  if (rename(tmp.c_str(), argv[1]) != 0) Die("cannot rename to", argv[1]);
  return 0;
}
