// The command table: the 43 command names in their fixed order, each with
// its handler. This is the one file that knows every handler; a row whose
// handler is not built yet is not found.
#include <cstdint>
#include <cstring>

#include "commands/character.h"
#include "commands/effects.h"
#include "commands/picture.h"
#include "commands/screens.h"
#include "commands/sound.h"
#include "commands/textwindow.h"
#include "core/dispatch.h"
#include "flow/flowcmd.h"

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

// Every command name is ASCII, and only an ASCII letter equals an ASCII
// letter without regard to case, so a word names a command exactly when its
// bytes, ASCII letters folded to upper case, are the name's. The rows are
// indexed by that folded form once; the first row of a name wins.
enum { NAME_MAX = 31, INDEX_SLOTS = 128 };

uint32_t NameHash(const char *folded, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(folded[i])) * 16777619u;
  return h;
}

// The folded form of name in out (NAME_MAX + 1 bytes); its length, or -1
// when name cannot be a command name (too long, or not ASCII).
int FoldName(const char *name, char *out) {
  int n = 0;
  for (; name[n]; ++n) {
    unsigned char c = static_cast<unsigned char>(name[n]);
    if (n == NAME_MAX || c >= 0x80) return -1;
    out[n] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
  }
  out[n] = '\0';
  return n;
}

struct CommandIndex {
  int16_t slots[INDEX_SLOTS];  // row + 1, 0 for an empty slot
  CommandIndex() {
    static_assert(sizeof kCommands / sizeof kCommands[0] < INDEX_SLOTS / 2,
                  "the index keeps half its slots free");
    for (int i = 0; kCommands[i].name; ++i) {
      char folded[NAME_MAX + 1];
      int n = FoldName(kCommands[i].name, folded);
      if (!kCommands[i].handler || n < 0) continue;
      int16_t *slot = Find(folded, n);
      if (*slot == 0) *slot = static_cast<int16_t>(i + 1);
    }
  }
  // The slot of the folded name: its row's, or the empty one it would take.
  int16_t *Find(const char *folded, int n) {
    for (uint32_t h = NameHash(folded, static_cast<size_t>(n));; ++h) {
      int16_t *slot = &slots[h % INDEX_SLOTS];
      if (*slot == 0) return slot;
      // The table's names are written folded already (upper case).
      const char *other = kCommands[*slot - 1].name;
      if (strncmp(other, folded, static_cast<size_t>(n)) == 0 && other[n] == '\0') return slot;
    }
  }
};
}  // namespace

int Command_Find(const char *name) {
  static CommandIndex index;
  char folded[NAME_MAX + 1];
  int n = FoldName(name, folded);
  return n < 0 ? -1 : *index.Find(folded, n) - 1;
}

void Command_Call(int index) { kCommands[index].handler(); }
