// The command table: the 43 command names in their fixed order, each with
// its handler. This is the one file that knows every handler; a row whose
// handler is not built yet is not found.
#include "commands/character.h"
#include "commands/effects.h"
#include "commands/picture.h"
#include "commands/screens.h"
#include "commands/sound.h"
#include "commands/textwindow.h"
#include "core/dispatch.h"
#include "flow/flowcmd.h"
#include "platform/cp932.h"

namespace {
struct Command {
  const char *name;
  void (*handler)();
};

// clang-format off
const Command kCommands[] = {
    {"&FI", Cmd_FI},                    // 0
    {"&FO", Cmd_FO},                    // 1
    {"&CG", Cmd_CG},                    // 2
    {"&CG_BG", Cmd_CG_BG},              // 3
    {"&CHAR", Cmd_CHAR},                // 4
    {"&CHARCLEAR", Cmd_CHARCLEAR},      // 5
    {"&TEXTMODE", Cmd_TEXTMODE},        // 6
    {"&TEXTSPEED", Cmd_TEXTSPEED},      // 7
    {"&ENDING", Code_WriteEnd},         // 8
    {"&SOUND", Cmd_SOUND},              // 9
    {"&SOUNDSTOP", Cmd_SOUNDSTOP},      // 10
    {"&SOUND_CTRL", Cmd_SOUND_CTRL},    // 11
    {"&VOICE", Cmd_VOICE},              // 12
    {"&SE", Cmd_SE},                    // 13
    {"&IF", Cmd_IF},                    // 14
    {"&PARAMETER", Cmd_PARAMETER},      // 15
    {"&WAIT", Cmd_WAIT},                // 16
    {"&JUMP", Cmd_JUMP},                // 17
    {"&JUMPTEXT", Cmd_JUMPTEXT},        // 18
    {"&CJUMP", Cmd_CJUMP},              // 19
    {"&CJUMPTEXT", Cmd_CJUMPTEXT},      // 20
    {"&GOTO", Cmd_GOTO},                // 21
    {"&GOTOTEXT", Cmd_GOTOTEXT},        // 22
    {"&FONTSIZE", Cmd_FONTSIZE},        // 23
    {"&FONTPOSITION", Cmd_FONTPOSITION}, // 24
    {"&CHARMODE", Cmd_CHARMODE},        // 25
    {"&END", Code_WriteEnd},            // 26
    {"&SJ", Cmd_SJ},                    // 27
    {"&CG_H", Cmd_CG_H},                // 28
    {"&FLASH", Cmd_FLASH},              // 29
    {"&MWC", Cmd_MWC},                  // 30
    {"&OB", Cmd_OB},                    // 31
    {"&MW", Cmd_MW},                    // 32
    {"&SCR", Cmd_SCR},                  // 33
    {"&COLOR", Cmd_COLOR},              // 34
    {"&CG_ORG", Cmd_CG_ORG},            // 35
    {"&BGCOLOR", Cmd_BGCOLOR},          // 36
    {"&SHAK", Cmd_SHAK},                // 37
    {"&CLOCK", Cmd_CLOCK},              // 38
    {"&TABLE", Cmd_TABLE},              // 39
    {"&PLAN", Cmd_PLAN},                // 40
    {"&STATE", Cmd_STATE},              // 41
    {"&ITEMLIST", Cmd_ITEMLIST},        // 42
    {nullptr, nullptr},
};
// clang-format on
}  // namespace

int Command_Find(const char *name) {
  for (int i = 0; kCommands[i].name; ++i)
    if (kCommands[i].handler && Cp932_EqualNoCase(kCommands[i].name, name)) return i;
  return -1;
}

void Command_Call(int index) { kCommands[index].handler(); }
