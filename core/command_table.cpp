// The command table: the command names in their fixed order, each with its
// handler. This is the one file that knows every handler; a row whose
// handler is not built yet is not found.
#include <cstdint>
#include <cstring>

#include "commands/character.h"
#include "commands/effects.h"
#include "commands/picture.h"
#include "commands/screens.h"
#include "commands/sound.h"
#include "commands/textwindow.h"
#include "core/command_table.h"
#include "core/records.h"
#include "flow/flowcmd.h"
#include "flow/label.h"
#include "text/dialogue.h"

namespace {
struct Command {
  int number;  // the row's place, which Command_Find answers
  const char *name;
  void (*handler)();
};

// clang-format off
constexpr Command kCommands[COMMAND_COUNT] = {
    {0, "&FI", Cmd_FI},
    {1, "&FO", Cmd_FO},
    {2, "&CG", Cmd_CG},
    {3, "&CG_BG", Cmd_CG_BG},
    {4, "&CHAR", Cmd_CHAR},
    {5, "&CHARCLEAR", Cmd_CHARCLEAR},
    {6, "&TEXTMODE", Cmd_TEXTMODE},
    {7, "&TEXTSPEED", Cmd_TEXTSPEED},
    {8, "&ENDING", Code_WriteEnd},
    {9, "&SOUND", Cmd_SOUND},
    {10, "&SOUNDSTOP", Cmd_SOUNDSTOP},
    {11, "&SOUND_CTRL", Cmd_SOUND_CTRL},
    {12, "&VOICE", Cmd_VOICE},
    {13, "&SE", Cmd_SE},
    {14, "&IF", Cmd_IF},
    {15, "&PARAMETER", Cmd_PARAMETER},
    {16, "&WAIT", Cmd_WAIT},
    {17, "&JUMP", Cmd_JUMP},
    {18, "&JUMPTEXT", Cmd_JUMPTEXT},
    {19, "&CJUMP", Cmd_CJUMP},
    {20, "&CJUMPTEXT", Cmd_CJUMPTEXT},
    {21, "&GOTO", Cmd_GOTO},
    {22, "&GOTOTEXT", Cmd_GOTOTEXT},
    {23, "&FONTSIZE", Cmd_FONTSIZE},
    {24, "&FONTPOSITION", Cmd_FONTPOSITION},
    {25, "&CHARMODE", Cmd_CHARMODE},
    {26, "&END", Code_WriteEnd},
    {27, "&SJ", Cmd_SJ},
    {28, "&CG_H", Cmd_CG_H},
    {29, "&FLASH", Cmd_FLASH},
    {30, "&MWC", Cmd_MWC},
    {31, "&OB", Cmd_OB},
    {32, "&MW", Cmd_MW},
    {33, "&SCR", Cmd_SCR},
    {34, "&COLOR", Cmd_COLOR},
    {35, "&CG_ORG", Cmd_CG_ORG},
    {36, "&BGCOLOR", Cmd_BGCOLOR},
    {37, "&SHAK", Cmd_SHAK},
    {38, "&CLOCK", Cmd_CLOCK},
    {39, "&TABLE", Cmd_TABLE},
    {40, "&PLAN", Cmd_PLAN},
    {41, "&STATE", Cmd_STATE},
    {42, "&ITEMLIST", Cmd_ITEMLIST},
};
// clang-format on

// A row left out, added twice or moved leaves a number out of place.
constexpr bool RowsAreInPlace() {
  for (int i = 0; i < COMMAND_COUNT; ++i)
    if (kCommands[i].number != i || !kCommands[i].name) return false;
  return true;
}
static_assert(RowsAreInPlace(), "every command row carries its own place in the table");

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
    static_assert(COMMAND_COUNT < INDEX_SLOTS / 2, "the index keeps half its slots free");
    for (int i = 0; i < COMMAND_COUNT; ++i) {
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

void Statement_TextLine() { Dialogue_CompileLine(); }

void Statement_LabelLine() { Label_Define(); }
