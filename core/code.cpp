#include "core/code.h"

#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "core/messages.h"
#include "core/session.h"
#include "scenac.h"

namespace {
// The buffer is the engine's, at one address for the life of the library;
// its cursor is the compile's. A reset clears only what earlier compiles
// wrote: at and after the cursor's dirty mark the buffer is still zero.
uint8_t g_code[CODE_BUFFER_SIZE];
CodeCursor &Cursor() { return Session().code; }

// A field or string of one kind used on a record of another is a mistake in
// the emitter, never in the script.
void CheckKind(const uint8_t *record, int op) {
  if (Code_Read16(record) != op) abort();
}

void Store(uint8_t *record, int offset, int width, int32_t value) {
  if (width == 2)
    Code_Write16(record + offset, static_cast<uint16_t>(value));
  else
    Code_Write32(record + offset, static_cast<uint32_t>(value));
}
}  // namespace

void Code_Reset() {
  memset(g_code, 0, static_cast<size_t>(Cursor().dirty));
  Cursor() = CodeCursor{};
}

static void Grow(int32_t n) {
  CodeCursor &c = Cursor();
  c.used += n;
  if (c.used > c.dirty) c.dirty = c.used;
}

uint8_t *Code_AddRecord(int size, int opcode) {
  if (size < 4) return nullptr;
  CodeCursor &c = Cursor();
  if (size >= CODE_BUFFER_SIZE - c.used) {
    c.refused = true;  // silent here; the compile reports it once at its end
    return nullptr;
  }
  uint8_t *record = g_code + c.used;
  // At and after the dirty mark the buffer is still zero: only a record
  // written over what an earlier write left needs clearing.
  if (c.used < c.dirty) memset(record, 0, static_cast<size_t>(size));
  Grow(size);
  Code_Write16(record, static_cast<uint16_t>(opcode));
  Code_Write16(record + 2, static_cast<uint16_t>(size));
  return record;
}

int Code_AddString(const char *text, int limit) { return Code_AddStringN(text, strlen(text), limit); }

int Code_AddStringN(const char *text, size_t length, int limit) {
  size_t n = length + 1;
  if (n > static_cast<size_t>(limit)) {
    Error_Print(MSG_STRING_TOO_LONG, text);
    return 0;
  }
  if (n > static_cast<size_t>(CODE_BUFFER_SIZE - Cursor().used)) {
    Error_Print(MSG_CODE_OVERFLOW);
    return 0;
  }
  memcpy(g_code + Cursor().used, text, n);
  Grow(static_cast<int32_t>(n));
  return static_cast<int>(n);
}

uint8_t *Code_Base() { return g_code; }

int32_t Code_Used() { return Cursor().used; }

bool Code_RecordRefused() { return Cursor().refused; }

extern "C" SCENAC_API const uint8_t *ScenarioCode_GetScenarioCodeMemory(void) { return g_code; }

extern "C" SCENAC_API int32_t ScenarioCode_GetSize(void) { return Cursor().used; }

// Writes a record of the row's kind with values in the row's field order.
static uint8_t *EmitWith(const OpInfo &info, int size, std::initializer_list<int32_t> values) {
  if (values.size() > static_cast<size_t>(info.fieldCount)) abort();
  uint8_t *record = Code_AddRecord(size, info.code);
  if (!record) return nullptr;
  int i = 0;
  for (int32_t v : values) {
    Store(record, info.fields[i].offset, info.fields[i].width, v);
    ++i;
  }
  return record;
}

uint8_t *Code_EmitSized(Op op, int size, std::initializer_list<int32_t> values) {
  const OpInfo *info = Op_Info(op);
  if (!info) abort();  // emitters only write kinds of the table
  return EmitWith(*info, size, values);
}

// Each kind's size straight from the table's rows, for the many records
// written without a payload value.
struct OpSizes {
  uint8_t of[OP_COUNT];
  constexpr OpSizes() : of{} {
#define SCENAC_OP_SIZE(code, name, size, fields, strings) of[code] = size;
    SCENAC_OPCODES(SCENAC_OP_SIZE)
#undef SCENAC_OP_SIZE
  }
};
constexpr OpSizes kSizes;

uint8_t *Code_Emit(Op op, std::initializer_list<int32_t> values) {
  if (values.size() == 0) return Code_AddRecord(kSizes.of[op], op);
  const OpInfo *info = Op_Info(op);
  if (!info) abort();
  return EmitWith(*info, info->size, values);
}

void Code_Set(uint8_t *record, OpFieldRef field, int32_t value) {
  if (!record) return;
  CheckKind(record, field.op);
  Store(record, field.offset, field.width, value);
}

uint8_t *Code_FieldAddress(uint8_t *record, OpFieldRef field) {
  if (!record) return nullptr;
  CheckKind(record, field.op);
  return record + field.offset;
}

int Code_PutString(uint8_t *record, OpStringRef string, const char *text) {
  return record ? Code_PutStringN(record, string, text, strlen(text)) : 0;
}

int Code_PutStringN(uint8_t *record, OpStringRef string, const char *text, size_t length) {
  if (!record) return 0;
  CheckKind(record, string.op);
  int n = Code_AddStringN(text, length, string.limit);
  Code_Write16(record + string.lengthOffset, static_cast<uint16_t>(n));
  return n;
}
