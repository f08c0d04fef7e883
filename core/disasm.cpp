/*
 * Decodes scenario code record by record, using the opcode table for each kind's size, fields and
 * strings. ReadRecord does the bounds and shape checks for both walkers and finds where the next
 * record starts, since inline strings sit between one record and the next. Disasm_Records stops at
 * that, while Disasm_Walk also keeps the decoded records and checks jump targets and flag
 * addresses across them. The decoded records point into the caller's code, so that buffer must
 * outlive their use.
 */
#include "core/disasm.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/code.h"

namespace {
void Fail(char *error, size_t cap, DisasmFailure *failure, int32_t offset, DisasmFault fault) {
  if (error && cap) snprintf(error, cap, "offset %d: %s", offset, Disasm_FaultText(fault));
  if (failure) *failure = {fault, offset};
}

// Reads one record at offset; false with the fault when it is malformed.
bool ReadRecord(const uint8_t *code, int32_t size, int32_t offset, DisasmRecord *r, DisasmFault *why) {
  if (size - offset < 4) return *why = DF_TRUNCATED_HEADER, false;
  int op = Code_Read16(code + offset);
  r->offset = offset;
  r->bytes = code + offset;
  r->size = Code_Read16(code + offset + 2);
  r->info = Op_Info(op);
  if (!r->info) return *why = DF_UNKNOWN_OPCODE, false;
  // The size must be accepted and the whole record must fit before the string loop reads length
  // fields inside it.
  if (!Op_SizeIsValid(r->info, r->size)) return *why = DF_BAD_SIZE, false;
  if (r->size > size - offset) return *why = DF_RECORD_PAST_END, false;
  int32_t at = offset + r->size;
  for (int i = 0; i < OP_MAX_STRINGS; ++i) r->strings[i] = nullptr;
  for (int i = 0; i < r->info->stringCount; ++i) {
    int len = Code_Read16(r->bytes + r->info->strings[i].lengthOffset);
    // A zero length occupies no bytes, so the string stays null and the next one starts at the
    // same place.
    if (len == 0) continue;
    if (len > size - at) return *why = DF_STRING_PAST_END, false;
    const char *s = reinterpret_cast<const char *>(code + at);
    // The length counts the NUL: "AB" is stored as 3, so byte 2 must be NUL and bytes 0 and 1 must
    // not be.
    if (s[len - 1] != '\0' || memchr(s, '\0', static_cast<size_t>(len - 1)))
      return *why = DF_STRING_NOT_TERMINATED, false;
    r->strings[i] = s;
    at += len;
  }
  // A record at 100 of size 8 with one string of length 3 puts the next record at 111.
  r->next = at;
  return true;
}
}  // namespace

const char *Disasm_FaultText(DisasmFault fault) {
  switch (fault) {
    case DF_NONE: return "";
    case DF_TRUNCATED_HEADER: return "truncated record header";
    case DF_UNKNOWN_OPCODE: return "unknown opcode";
    case DF_BAD_SIZE: return "size does not match the opcode";
    case DF_RECORD_PAST_END: return "record runs past the end of the code";
    case DF_STRING_PAST_END: return "string runs past the end of the code";
    case DF_STRING_NOT_TERMINATED: return "string is not NUL-terminated at its length";
    case DF_BAD_JUMP_TARGET: return "jump target is not a record start";
    case DF_DEAD_FLAG: return "flag address is not a live flag";
  }
  return "";
}

bool Disasm_Records(const uint8_t *code, int32_t size, Disasm_Visit visit, void *user) {
  for (int32_t offset = 0; offset < size;) {
    DisasmRecord r;
    DisasmFault why = DF_NONE;
    // Records before the bad one have already been visited when this returns false.
    if (!ReadRecord(code, size, offset, &r, &why)) return false;
    visit(user, &r);
    offset = r.next;
  }
  return true;
}

int64_t Disasm_FieldValue(const DisasmRecord *record, int field) {
  const OpField &f = record->info->fields[field];
  const uint8_t *at = record->bytes + f.offset;
  switch (f.type) {
    // Stored bytes FF FF read as -1 here, but as 65535 for FT_U16.
    case FT_S16: return static_cast<int16_t>(Code_Read16(at));
    case FT_U16: return Code_Read16(at);
    case FT_S32: return static_cast<int32_t>(Code_Read32(at));
    default: return Code_Read32(at);
  }
}

bool Disasm_Walk(const uint8_t *code, int32_t size, Disasm_Visit visit, void *user, char *error,
                 size_t errorCap, Disasm_FlagCheck flagCheck, void *flagUser, DisasmFailure *failure) {
  std::vector<bool> starts(static_cast<size_t>(size) + 1, false);
  std::vector<DisasmRecord> records;
  int32_t offset = 0;
  while (offset < size) {
    DisasmRecord r;
    DisasmFault why = DF_NONE;
    if (!ReadRecord(code, size, offset, &r, &why)) {
      Fail(error, errorCap, failure, offset, why);
      return false;
    }
    starts[static_cast<size_t>(offset)] = true;
    records.push_back(r);
    if (visit) visit(user, &r);
    offset = r.next;
  }
  // Targets wait for a second pass because a jump may lead forward to a record not yet read. A
  // fault found here therefore comes after visit has seen every record.
  for (const DisasmRecord &r : records) {
    for (int i = 0; i < r.info->fieldCount; ++i) {
      FieldType t = r.info->fields[i].type;
      uint32_t v = static_cast<uint32_t>(Disasm_FieldValue(&r, i));
      // Zero passes without a lookup. The range test must come before starts[v], and a target
      // equal to size is refused too.
      if (t == FT_POS && v != 0 && (v >= static_cast<uint32_t>(size) || !starts[v])) {
        Fail(error, errorCap, failure, r.offset, DF_BAD_JUMP_TARGET);
        return false;
      }
      if ((t == FT_CELL || t == FT_FNAME) && v != 0 && flagCheck && !flagCheck(flagUser, v, t)) {
        Fail(error, errorCap, failure, r.offset, DF_DEAD_FLAG);
        return false;
      }
    }
  }
  return true;
}

void Disasm_Format(const DisasmRecord *r, char *out, size_t cap) {
  size_t n = 0;
  auto put = [&](const char *format, auto... args) {
    // snprintf returns the length it wanted, so n can pass cap: with cap 16 and n 10, a piece of
    // 12 makes n 22. Without this test, cap - n would then wrap to a huge size.
    if (n >= cap) return;
    int w = snprintf(out + n, cap - n, format, args...);
    if (w > 0) n += static_cast<size_t>(w);
  };
  put("%06X  %-14s", static_cast<unsigned>(r->offset), r->info->name);
  if (r->size != r->info->size) put(" size=%d", r->size);
  for (int i = 0; i < r->info->fieldCount; ++i) {
    const OpField &f = r->info->fields[i];
    int64_t v = Disasm_FieldValue(r, i);
    switch (f.type) {
      case FT_POS: put(" %.*s=@%06X", f.nameLength, f.name, static_cast<unsigned>(v)); break;
      case FT_CELL:
      case FT_FNAME:
      case FT_RGB: put(" %.*s=0x%08X", f.nameLength, f.name, static_cast<unsigned>(v)); break;
      default: put(" %.*s=%lld", f.nameLength, f.name, static_cast<long long>(v)); break;
    }
  }
  for (int i = 0; i < r->info->stringCount; ++i) {
    const OpString &s = r->info->strings[i];
    if (r->strings[i])
      put(" %.*s=\"%s\"", s.nameLength, s.name, r->strings[i]);
    else
      put(" %.*s=(none)", s.nameLength, s.name);
  }
}
