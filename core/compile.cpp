// The compile driver: it owns the compile's session and runs the phases.
#include "core/code.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "core/messages.h"
#include "core/records.h"
#include "core/session.h"
#include "scenac.h"
#include "source/preprocess.h"
#include "source/textmanager.h"
#include "state/readmanager.h"

// The token line starts empty: its head leads straight to its end sentinel.
CompileSession g_compileSession = {
    {0, 0, -1, nullptr, nullptr},
    {},
    {},
    0,
    {nullptr, 0, -1, 0, nullptr},
    {},
    {{&g_compileSession.tokens.end, nullptr, g_compileSession.tokens.emptyText, 0, -1},
     {nullptr, &g_compileSession.tokens.head, g_compileSession.tokens.emptyText, TK_END, -1},
     0,
     {},
     nullptr,
     0,
     {}},
    {},
    {},  // the statement loop links the lexed lines' sentinels when it starts
    {},
    nullptr,
    {},
    {},
};

extern "C" SCENAC_API const uint8_t *Compile_Create(const char *scenarioName, const char *macroFileName,
                                                    int32_t withPrologue) {
  Error_Reset();
  Report_ReadWants();
  if (!scenarioName || !TextManager_Load(scenarioName)) {
    Error_PrintAt(Report_WholeFile(REPORT_SCRIPT), MSG_FILE_NOT_FOUND, scenarioName ? scenarioName : "");
    return nullptr;
  }
  if (macroFileName && Macro_Load(macroFileName))
    Macro_Parse();
  else
    Error_NoticeAt(Report_WholeFile(REPORT_SCRIPT), MSG_NO_MACRO_FILE, macroFileName ? macroFileName : "");
  // A compile that ended on a text line must not leave its next compile's
  // first block without its opening records; read marks count from 0.
  Session().statement = StatementState{};
  // Target fields remembered by earlier compiles point into code that no
  // longer exists: they are never written again.
  ++Session().labelGeneration;
  Compile_Loop(withPrologue);
  // Records are refused silently as the buffer fills, but code that lost
  // any (its end records at least) must not be handed out as a success.
  if (Code_RecordRefused()) Error_PrintAt(Report_WholeFile(REPORT_SCRIPT), MSG_CODE_OVERFLOW);
  ReadManager_Register(Session().statement.readMarks, scenarioName);
  ReadManager_Select(scenarioName);
  Macro_Release();
  TextManager_Release();
  if (Error_GetCount() > 0) {
    Error_PrintAt(Report_WholeFile(REPORT_SCRIPT), MSG_ERROR_COUNT, Error_GetCount());
    return nullptr;
  }
  Error_NoticeAt(Report_WholeFile(REPORT_SCRIPT), MSG_COMPILE_OK);
  return Code_Base();
}
