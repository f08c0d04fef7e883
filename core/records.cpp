/*
 * Appends single records to the code by passing an opcode and its field values to Code_Emit, in
 * the order the opcode table lists the fields. The prologue and the end are fixed sequences built
 * from these writers.
 */
#include "core/records.h"

#include "core/code.h"

void Record_Sync() { Code_Emit(OP_SYNC); }

// Passes the size itself because the table's row for this kind holds 4.
void Record_SyncWide() { Code_EmitSized(OP_SYNC, OP_SYNC_SIZE_LONG); }

void Record_Position(int position) { Code_Emit(OP_CLEAR, {position}); }

void Record_Duration(int ms) { Code_Emit(OP_DURATION, {ms}); }

void Record_Effect(int32_t effect) { Code_Emit(OP_EFFECT, {effect}); }

uint8_t *Record_TextMode(int mode) { return Code_Emit(OP_TEXTMODE, {mode}); }

uint8_t *Record_TextSpeedMode(int value) { return Code_Emit(OP_TEXTSPEED_MODE, {value}); }

uint8_t *Record_FontSize(int32_t value) { return Code_Emit(OP_FONTSIZE, {value}); }

uint8_t *Record_FontPosition(int position) { return Code_Emit(OP_FONTPOSITION, {position}); }

uint8_t *Record_WindowName(const char *name) {
  uint8_t *record = Code_Emit(OP_MWC);
  Code_PutString(record, RECORD_STRING(OP_MWC, name), name);
  return record;
}

uint8_t *Record_SoundLoop(int loopOff) { return Code_Emit(OP_SOUND_CTRL, {loopOff}); }

uint8_t *Record_Clock(int on) { return Code_Emit(OP_CLOCK, {on}); }

uint8_t *Record_Colour(uint32_t colour) { return Code_Emit(OP_COLOR, {static_cast<int32_t>(colour)}); }

void Code_WritePrologue() {
  Record_Sync();
  Record_Duration(750);
  Record_FontSize(15);
  // "def" is stored with length 4, its NUL included, so this record takes 6 + 4 = 10 bytes.
  Record_WindowName("def");
  Record_SoundLoop(0);  // looping on
  Record_FontPosition(0);
  Record_TextSpeedMode(1);
  Record_Colour(RECORD_WHITE);
  Record_Clock(0);
  Record_TextMode(1);
}

void Code_WriteEnd() {
  Record_Position(0);
  Code_Emit(OP_END);
}
