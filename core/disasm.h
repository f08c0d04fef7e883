// Walking scenario code through the opcode table: the disassembler that
// shows every record in words, and the verifier that checks the structure.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/opcodes.h"

struct DisasmRecord {
  int32_t offset;                       // where the record starts
  const OpInfo *info;                   // its kind
  int size;                             // its size field
  const uint8_t *bytes;                 // the record itself
  const char *strings[OP_MAX_STRINGS];  // inline strings, null for length 0
  int next;                             // where the next record starts
};

// Answers whether a flag address (value cell or name copy) is live.
typedef bool (*Disasm_FlagCheck)(void *user, uint32_t address, FieldType type);
typedef void (*Disasm_Visit)(void *user, const DisasmRecord *record);

// What is wrong with code that does not walk, for a caller that words it
// itself (the tool, in the user's language).
enum DisasmFault {
  DF_NONE,
  DF_TRUNCATED_HEADER,
  DF_UNKNOWN_OPCODE,
  DF_BAD_SIZE,
  DF_RECORD_PAST_END,
  DF_STRING_PAST_END,
  DF_STRING_NOT_TERMINATED,
  DF_BAD_JUMP_TARGET,
  DF_DEAD_FLAG,
};
struct DisasmFailure {
  DisasmFault fault;
  int32_t offset;  // the record the fault is in
};
// The fault in English, as error gets it after "offset N: ".
const char *Disasm_FaultText(DisasmFault fault);

// Walks code[0..size) calling visit for each record. Returns true when the
// whole walk is sound; else writes the first fault, with its offset, to error
// and to failure (each when given). Jump targets must be 0 or a record
// start; flag addresses are checked when flagCheck is given.
bool Disasm_Walk(const uint8_t *code, int32_t size, Disasm_Visit visit, void *user, char *error,
                 size_t errorCap, Disasm_FlagCheck flagCheck = nullptr, void *flagUser = nullptr,
                 DisasmFailure *failure = nullptr);
// Visits the records of code[0..size) in order, with no check across them
// (jump targets, flags): for a caller that only reads code this library
// made. false at the first record that does not read.
bool Disasm_Records(const uint8_t *code, int32_t size, Disasm_Visit visit, void *user);
// A field's value as the table types it (signed kinds sign-extended).
int64_t Disasm_FieldValue(const DisasmRecord *record, int field);
// One line: offset, name, fields, strings (raw Shift_JIS bytes).
void Disasm_Format(const DisasmRecord *record, char *out, size_t cap);
