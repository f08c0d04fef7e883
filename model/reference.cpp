#include "model/reference.h"

#include <cctype>

namespace model {
namespace {
// clang-format off
const std::vector<CommandInfo> kCommands = {
    {0, "&FI", {}, {}, {nullptr, nullptr}},
    {1, "&FO", {}, {}, {nullptr, nullptr}},
    {2, "&CG", {}, {}, {nullptr, nullptr}},
    {3, "&CG_BG", {}, {}, {nullptr, nullptr}},
    {4, "&CHAR", {}, {}, {nullptr, nullptr}},
    {5, "&CHARCLEAR", {}, {}, {nullptr, nullptr}},
    {6, "&TEXTMODE", {}, {}, {nullptr, nullptr}},
    {7, "&TEXTSPEED", {}, {}, {nullptr, nullptr}},
    {8, "&ENDING", {}, {}, {nullptr, nullptr}},
    {9, "&SOUND", {}, {}, {nullptr, nullptr}},
    {10, "&SOUNDSTOP", {}, {}, {nullptr, nullptr}},
    {11, "&SOUND_CTRL", {}, {}, {nullptr, nullptr}},
    {12, "&VOICE", {}, {}, {nullptr, nullptr}},
    {13, "&SE", {}, {}, {nullptr, nullptr}},
    {14, "&IF", {}, {}, {nullptr, nullptr}},
    {15, "&PARAMETER", {}, {}, {nullptr, nullptr}},
    {16, "&WAIT", {}, {}, {nullptr, nullptr}},
    {17, "&JUMP", {}, {}, {nullptr, nullptr}},
    {18, "&JUMPTEXT", {}, {}, {nullptr, nullptr}},
    {19, "&CJUMP", {}, {}, {nullptr, nullptr}},
    {20, "&CJUMPTEXT", {}, {}, {nullptr, nullptr}},
    {21, "&GOTO", {}, {}, {nullptr, nullptr}},
    {22, "&GOTOTEXT", {}, {}, {nullptr, nullptr}},
    {23, "&FONTSIZE", {}, {}, {nullptr, nullptr}},
    {24, "&FONTPOSITION", {}, {}, {nullptr, nullptr}},
    {25, "&CHARMODE", {}, {}, {nullptr, nullptr}},
    {26, "&END", {}, {}, {nullptr, nullptr}},
    {27, "&SJ", {}, {}, {nullptr, nullptr}},
    {28, "&CG_H", {}, {}, {nullptr, nullptr}},
    {29, "&FLASH", {}, {}, {nullptr, nullptr}},
    {30, "&MWC", {}, {}, {nullptr, nullptr}},
    {31, "&OB", {}, {}, {nullptr, nullptr}},
    {32, "&MW", {}, {}, {nullptr, nullptr}},
    {33, "&SCR", {}, {}, {nullptr, nullptr}},
    {34, "&COLOR", {}, {}, {nullptr, nullptr}},
    {35, "&CG_ORG", {}, {}, {nullptr, nullptr}},
    {36, "&BGCOLOR", {}, {}, {nullptr, nullptr}},
    {37, "&SHAK", {}, {}, {nullptr, nullptr}},
    {38, "&CLOCK", {}, {}, {nullptr, nullptr}},
    {39, "&TABLE", {}, {}, {nullptr, nullptr}},
    {40, "&PLAN", {}, {}, {nullptr, nullptr}},
    {41, "&STATE", {}, {}, {nullptr, nullptr}},
    {42, "&ITEMLIST", {}, {}, {nullptr, nullptr}},
};
// clang-format on
}  // namespace

const std::vector<CommandInfo> &Commands() { return kCommands; }

const CommandInfo *FindCommand(int index) {
  return index >= 0 && index < static_cast<int>(kCommands.size()) ? &kCommands[index] : nullptr;
}

const CommandInfo *FindCommand(const std::string &name) {
  for (const CommandInfo &c : kCommands) {
    size_t n = 0;
    while (c.name[n] && n < name.size() &&
           toupper(static_cast<unsigned char>(name[n])) == static_cast<unsigned char>(c.name[n]))
      ++n;
    if (!c.name[n] && n == name.size()) return &c;
  }
  return nullptr;
}

const char *ToString(ArgKind kind) {
  static const char *const names[] = {"number", "keyword",    "name",      "label",  "script", "text",
                                      "flag",   "expression", "condition", "colour", "choices"};
  return names[static_cast<int>(kind)];
}

}  // namespace model
