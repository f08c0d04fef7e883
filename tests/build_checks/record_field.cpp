// Compiled by a test, once with a field record 44 has and once with a
// misspelt one, which must stop the build with the table's own message.
#include "core/code.h"

// One level more, so that SCENAC_FIELD is replaced before it is quoted.
#define CG_H_FIELD(name) RECORD_FIELD(OP_CG_H, name)

void SetField(uint8_t *record) { Code_Set(record, CG_H_FIELD(SCENAC_FIELD), 1); }
