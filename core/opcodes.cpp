#include "core/opcodes.h"

#include <cstdlib>
#include <cstring>

namespace {
struct OpRow {
  int code;
  const char *name;
  int size;
  const char *fields;
  const char *strings;
};

const OpRow kRows[] = {
#define SCENAC_OP_ROW(code, name, size, fields, strings) {code, #name, size, fields, strings},
    SCENAC_OPCODES(SCENAC_OP_ROW)
#undef SCENAC_OP_ROW
};

FieldType ParseType(const char *t, int n) {
  static const struct {
    const char *name;
    FieldType type;
  } kTypes[] = {{"u16", FT_U16}, {"s16", FT_S16},   {"u32", FT_U32},     {"s32", FT_S32},
                {"pos", FT_POS}, {"cell", FT_CELL}, {"fname", FT_FNAME}, {"rgb", FT_RGB}};
  for (const auto &k : kTypes)
    if (static_cast<int>(strlen(k.name)) == n && strncmp(k.name, t, n) == 0) return k.type;
  abort();  // a typing error in the table itself
}

int TypeWidth(FieldType t) { return (t == FT_U16 || t == FT_S16) ? 2 : 4; }

// "name:type@offset" items separated by spaces.
int ParseFields(const char *s, OpField *out) {
  int count = 0;
  while (*s) {
    while (*s == ' ') ++s;
    if (!*s) break;
    const char *colon = strchr(s, ':');
    const char *at = strchr(s, '@');
    if (!colon || !at || at < colon || count == OP_MAX_FIELDS) abort();
    OpField &f = out[count++];
    f.name = s;
    f.nameLength = static_cast<int>(colon - s);
    f.type = ParseType(colon + 1, static_cast<int>(at - colon - 1));
    f.width = TypeWidth(f.type);
    char *end;
    f.offset = static_cast<int>(strtol(at + 1, &end, 10));
    s = end;
  }
  return count;
}

// "name@offset:limit" items separated by spaces.
int ParseStrings(const char *s, OpString *out) {
  int count = 0;
  while (*s) {
    while (*s == ' ') ++s;
    if (!*s) break;
    const char *at = strchr(s, '@');
    if (!at || count == OP_MAX_STRINGS) abort();
    OpString &str = out[count++];
    str.name = s;
    str.nameLength = static_cast<int>(at - s);
    char *end;
    str.lengthOffset = static_cast<int>(strtol(at + 1, &end, 10));
    if (*end != ':') abort();
    str.limit = static_cast<int>(strtol(end + 1, &end, 10));
    s = end;
  }
  return count;
}

struct OpTable {
  OpInfo infos[OP_COUNT];
  bool known[OP_COUNT];
  OpTable() {
    memset(infos, 0, sizeof infos);
    memset(known, 0, sizeof known);
    for (const OpRow &row : kRows) {
      OpInfo &info = infos[row.code];
      info.code = row.code;
      info.name = row.name;
      info.size = row.size;
      info.fieldCount = ParseFields(row.fields, info.fields);
      info.stringCount = ParseStrings(row.strings, info.strings);
      known[row.code] = true;
    }
  }
};

// Built before every other static object of the program, so a lookup is a
// plain array read and no static constructor can find it empty.
__attribute__((init_priority(101))) const OpTable g_table;

const OpTable &Table() { return g_table; }

bool NameIs(const char *name, int length, const char *wanted) {
  // name[0..length) holds no NUL, so a shorter wanted differs within it.
  for (int i = 0; i < length; ++i)
    if (name[i] != wanted[i]) return false;
  return wanted[length] == '\0';
}
}  // namespace

const OpInfo *Op_Info(int code) {
  const OpTable &table = Table();
  if (code < 0 || code >= OP_COUNT || !table.known[code]) return nullptr;
  return &table.infos[code];
}

bool Op_SizeIsValid(const OpInfo *info, int size) {
  if (size == info->size) return true;
  return info->code == OP_SYNC && size == OP_SYNC_SIZE_LONG;
}

int Op_FieldIndex(const OpInfo *info, const char *name) {
  for (int i = 0; i < info->fieldCount; ++i)
    if (NameIs(info->fields[i].name, info->fields[i].nameLength, name)) return i;
  return -1;
}

int Op_StringIndex(const OpInfo *info, const char *name) {
  for (int i = 0; i < info->stringCount; ++i)
    if (NameIs(info->strings[i].name, info->strings[i].nameLength, name)) return i;
  return -1;
}
