// How the player shows a presentation record: one short line, the kind in
// a word, then its strings and its fields, read through the opcode table.
#include <cstdio>

#include "play.h"

namespace tool {
namespace {
struct Shown {
  int op;
  const char *word;
};
// Records of text, pages and flow are the play itself; these are what the
// engine would put on screen or play, and SYNC carries nothing to show.
const Shown kShown[] = {
    {OP_FI, "フェードイン"},     {OP_FO, "フェードアウト"},   {OP_CG, "画像"},
    {OP_CG_BG, "背景"},          {OP_CHAR, "立ち絵"},         {OP_CLEAR, "消去"},
    {OP_TEXTMODE, "文字モード"}, {OP_TEXTSPEED, "文字速度"},  {OP_SOUND, "音楽"},
    {OP_SOUNDSTOP, "音楽停止"},  {OP_SOUND_CTRL, "音楽ループ"}, {OP_VOICE, "音声"},
    {OP_SE, "効果音"},           {OP_WAIT, "待ち"},           {OP_DURATION, "時間"},
    {OP_FONTSIZE, "文字サイズ"}, {OP_FONTPOSITION, "文字位置"}, {OP_CHARMODE, "文字表示"},
    {OP_SJ, "画面"},             {OP_CG_H, "画像スクロール"}, {OP_MWC, "窓名"},
    {OP_OB, "窓部品"},           {OP_MW, "窓"},               {OP_SCR, "画面スクロール"},
    {OP_CG_ORG, "画像原点"},     {OP_BGCOLOR, "背景色"},      {OP_EFFECT, "効果"},
    {OP_CLOCK, "時計"},          {OP_TEXTSPEED_MODE, "文字速度モード"}, {OP_TABLE, "表"},
    {OP_PLAN, "予定"},           {OP_STATE, "状態"},          {OP_ITEMLIST, "持ち物"},
};

const char *WordOf(int op) {
  for (const Shown &s : kShown)
    if (s.op == op) return s.word;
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
