// Placeholder until labels are built: every label line is reported, never
// silently dropped.
#include "flow/label.h"

#include "core/error.h"
#include "core/messages.h"
#include "source/token.h"

void Label_Define() { Error_Print(MSG_NOT_SUPPORTED_YET, Token_GetTop()->text); }
