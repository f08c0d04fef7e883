// The command table: the 43 command names in their fixed order, each with
// its handler. This is the one file that knows every handler; a row whose
// handler is not built yet is not found.
#include "commands/character.h"
#include "commands/effects.h"
#include "commands/picture.h"
#include "core/dispatch.h"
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
    {"&TEXTMODE", nullptr},             // 6
    {"&TEXTSPEED", nullptr},            // 7
    {"&ENDING", Code_WriteEnd},         // 8
    {"&SOUND", nullptr},                // 9
    {"&SOUNDSTOP", nullptr},            // 10
    {"&SOUND_CTRL", nullptr},           // 11
    {"&VOICE", nullptr},                // 12
    {"&SE", nullptr},                   // 13
    {"&IF", nullptr},                   // 14
    {"&PARAMETER", nullptr},            // 15
    {"&WAIT", nullptr},                 // 16
    {"&JUMP", nullptr},                 // 17
    {"&JUMPTEXT", nullptr},             // 18
    {"&CJUMP", nullptr},                // 19
    {"&CJUMPTEXT", nullptr},            // 20
    {"&GOTO", nullptr},                 // 21
    {"&GOTOTEXT", nullptr},             // 22
    {"&FONTSIZE", nullptr},             // 23
    {"&FONTPOSITION", nullptr},         // 24
    {"&CHARMODE", nullptr},             // 25
    {"&END", Code_WriteEnd},            // 26
    {"&SJ", nullptr},                   // 27
    {"&CG_H", Cmd_CG_H},                // 28
    {"&FLASH", Cmd_FLASH},              // 29
    {"&MWC", nullptr},                  // 30
    {"&OB", nullptr},                   // 31
    {"&MW", nullptr},                   // 32
    {"&SCR", Cmd_SCR},                  // 33
    {"&COLOR", nullptr},                // 34
    {"&CG_ORG", Cmd_CG_ORG},            // 35
    {"&BGCOLOR", Cmd_BGCOLOR},          // 36
    {"&SHAK", Cmd_SHAK},                // 37
    {"&CLOCK", nullptr},                // 38
    {"&TABLE", nullptr},                // 39
    {"&PLAN", nullptr},                 // 40
    {"&STATE", nullptr},                // 41
    {"&ITEMLIST", nullptr},             // 42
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
