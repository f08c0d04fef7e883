// The code buffer: one fixed 2 MiB array the engine runs in place. Records
// and their inline strings are appended here and nowhere else.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/opcodes.h"

enum { CODE_BUFFER_SIZE = 0x200000 };

void Code_Reset();
// A zeroed record with its header, or null when it would reach the end.
uint8_t *Code_AddRecord(int size, int opcode);
// Appends text and its NUL; its length with the NUL, or 0 when refused.
int Code_AddString(const char *text, int limit);
// The same for a text whose length (without its NUL) the caller knows.
int Code_AddStringN(const char *text, size_t length, int limit);
uint8_t *Code_Base();
int32_t Code_Used();
// Whether a record was refused for want of room since the last reset.
bool Code_RecordRefused();

// Table-driven emitting. Code_Emit writes a record of the table's size and
// fills its fields in table order from values; a null record (full buffer)
// makes every later call on it do nothing.
uint8_t *Code_Emit(Op op, std::initializer_list<int32_t> values = {});
uint8_t *Code_EmitSized(Op op, int size, std::initializer_list<int32_t> values = {});
// Fields and strings are named with RECORD_FIELD and RECORD_STRING, checked
// against the opcode table when the library is built; the record must be of
// the field's kind.
void Code_Set(uint8_t *record, OpFieldRef field, int32_t value);
// The address of a field inside the buffer, for later patching; null for a
// null record.
uint8_t *Code_FieldAddress(uint8_t *record, OpFieldRef field);
// Appends the record's string with the table's limit and stores its length;
// returns the length (0 when refused or the record is null).
int Code_PutString(uint8_t *record, OpStringRef string, const char *text);
int Code_PutStringN(uint8_t *record, OpStringRef string, const char *text, size_t length);

// Little-endian access used by emitters that patch, and by readers.
inline void Code_Write16(uint8_t *at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
inline void Code_Write32(uint8_t *at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t Code_Read16(const uint8_t *at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
inline uint32_t Code_Read32(const uint8_t *at) {
  return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}
