#include "core/records.h"

#include "core/code.h"

void Record_Sync() { Code_Emit(OP_SYNC); }

void Record_SyncWide() { Code_EmitSized(OP_SYNC, OP_SYNC_SIZE_LONG); }

void Record_Position(int position) { Code_Emit(OP_CLEAR, {position}); }

void Record_Duration(int ms) { Code_Emit(OP_DURATION, {ms}); }

void Record_Effect(int32_t effect) { Code_Emit(OP_EFFECT, {effect}); }
