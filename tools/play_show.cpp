// How the player shows a presentation record: one short line, the kind in
// a word, then its strings and its fields, read through the opcode table.
#include <cstdio>

#include "i18n.h"
#include "play.h"

namespace tool {
namespace {
struct Shown {
  int op;
  const char *word;
};
// Records of text, pages and flow are the play itself; these are what the
// engine would put on screen or play, and SYNC carries nothing to show.
// The words are the catalog's: a writer reads them in the tool's language.
const Shown kShown[] = {
    {OP_FI, N_("fade in")},
    {OP_FO, N_("fade out")},
    {OP_CG, N_("picture")},
    {OP_CG_BG, N_("background")},
    {OP_CHAR, N_("character")},
    {OP_CLEAR, N_("clear")},
    {OP_TEXTMODE, N_("text mode")},
    {OP_TEXTSPEED, N_("text speed")},
    {OP_SOUND, N_("music")},
    {OP_SOUNDSTOP, N_("music stop")},
    {OP_SOUND_CTRL, N_("music loop")},
    {OP_VOICE, N_("voice")},
    {OP_SE, N_("sound effect")},
    {OP_WAIT, N_("wait")},
    {OP_DURATION, N_("duration")},
    {OP_FONTSIZE, N_("font size")},
    {OP_FONTPOSITION, N_("font position")},
    {OP_CHARMODE, N_("character display")},
    {OP_SJ, N_("screen")},
    {OP_CG_H, N_("picture scroll")},
    {OP_MWC, N_("window name")},
    {OP_OB, N_("window part")},
    {OP_MW, N_("window")},
    {OP_SCR, N_("screen scroll")},
    {OP_CG_ORG, N_("picture origin")},
    {OP_BGCOLOR, N_("background colour")},
    {OP_EFFECT, N_("effect")},
    {OP_CLOCK, N_("clock")},
    {OP_TEXTSPEED_MODE, N_("text speed mode")},
    {OP_TABLE, N_("table")},
    {OP_PLAN, N_("plan")},
    {OP_STATE, N_("state")},
    {OP_ITEMLIST, N_("item list")},
};

const char *WordOf(int op) {
  for (const Shown &s : kShown)
    if (s.op == op) return tr(s.word);
  return nullptr;
}
}  // namespace

std::string PresentationLine(const DisasmRecord &r) {
  const char *word = WordOf(r.info->code);
  if (!word) return "";
  std::string line = std::string("[") + word;
  for (int i = 0; i < r.info->stringCount; ++i)
    if (r.strings[i]) line += " " + Cp932ToUtf8(r.strings[i]);
  for (int i = 0; i < r.info->fieldCount; ++i) {
    const OpField &f = r.info->fields[i];
    std::string name(f.name, static_cast<size_t>(f.nameLength));
    if (name == "zero") continue;  // always 0, nothing to tell
    char value[32];
    unsigned v = static_cast<unsigned>(Disasm_FieldValue(&r, i));
    if (f.type == FT_RGB)  // stored with red in the low byte
      snprintf(value, sizeof value, "#%02X%02X%02X", v & 0xFFu, (v >> 8) & 0xFFu, (v >> 16) & 0xFFu);
    else
      snprintf(value, sizeof value, "%lld", static_cast<long long>(Disasm_FieldValue(&r, i)));
    line += " " + name + "=" + value;
  }
  return line + "]";
}

}  // namespace tool
