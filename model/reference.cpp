#include "model/reference.h"

#include <cctype>

#include "tools/i18n.h"

namespace model {
namespace {
// clang-format off
const std::vector<CommandInfo> kCommands = {
    {0, "&FI", "&FI [duration]",
     {{"duration", ArgKind::Number, {}, "750", {"milliseconds; a word gives 0", nullptr}}},
     {39, 0},
     {"Fade the screen in.", nullptr}},
    {1, "&FO", "&FO [WHITE|BLACK] [duration]",
     {{"colour", ArgKind::Keyword, {{"WHITE", 0xFFFFFF}, {"BLACK", 0}}, "BLACK", {"the colour faded to; another word is taken as the duration", nullptr}},
      {"duration", ArgKind::Number, {}, "750", {"milliseconds", nullptr}}},
     {64, 39, 1},
     {"Fade the screen out to white or black.", nullptr}},
    {2, "&CG", "&CG file [effect [duration]]",
     {{"file", ArgKind::Name, {}, nullptr, {"the picture file", nullptr}},
      {"effect", ArgKind::Number, {}, "-1 (none)", {"effect number; a word gives 0", nullptr}},
      {"duration", ArgKind::Number, {}, "750", {"milliseconds", nullptr}}},
     {64, 5, 2, 39, 60},
     {"Show a picture.", nullptr}},
    {3, "&CG_BG", "&CG_BG file [effect [duration]]",
     {{"file", ArgKind::Name, {}, nullptr, {"the background picture file", nullptr}},
      {"effect", ArgKind::Number, {}, "-1 (none)", {"effect number; a word gives -1", nullptr}},
      {"duration", ArgKind::Number, {}, "750", {"milliseconds", nullptr}}},
     {64, 5, 3, 39, 60},
     {"Show a background picture.", nullptr}},
    {4, "&CHAR", "&CHAR name1 name2 [name3] [position]",
     {{"name1", ArgKind::Name, {}, nullptr, {"the character", nullptr}},
      {"name2", ArgKind::Name, {}, nullptr, {"the picture of the character", nullptr}},
      {"name3", ArgKind::Name, {}, "none", {"a third name, such as the face", nullptr}},
      {"position", ArgKind::Keyword, {{"l", 1}, {"r", 2}, {"c", 3}, {"cb", 4}, {"b", 5}}, "6 (none)", {"where the character stands", nullptr}}},
     {64, 4},
     {"Show a character.", nullptr}},
    {5, "&CHARCLEAR", "&CHARCLEAR [position]",
     {{"position", ArgKind::Keyword, {{"l", 1}, {"r", 2}, {"c", 3}, {"cb", 4}, {"b", 5}}, "0 (all)", {"the character to remove; another word gives 0xFFFF", nullptr}}},
     {64, 5},
     {"Remove the character at a position, or every character.", nullptr}},
    {6, "&TEXTMODE", "&TEXTMODE mode",
     {{"mode", ArgKind::Keyword, {{"SLOW", 0}, {"NORMAL", 1}, {"SYNC", 2}}, nullptr, {"how text appears", nullptr}}},
     {6},
     {"Set the text mode.", nullptr}},
    {7, "&TEXTSPEED", "&TEXTSPEED speed",
     {{"speed", ArgKind::Number, {{"NORMAL", -1}}, nullptr, {"a number (a negative one too), or NORMAL", nullptr}}},
     {66, 7},
     {"Set the text speed.", nullptr}},
    {8, "&ENDING", "&ENDING",
     {},
     {5, 37},
     {"End the script (the same as &END).", nullptr}},
    {9, "&SOUND", "&SOUND number",
     {{"number", ArgKind::Number, {}, nullptr, {"the sound (music) number; exactly one argument", nullptr}}},
     {8},
     {"Play a numbered sound.", nullptr}},
    {10, "&SOUNDSTOP", "&SOUNDSTOP [FO [fade]]",
     {{"FO", ArgKind::Keyword, {{"FO", 0}}, "none", {"must be FO when given", nullptr}},
      {"fade", ArgKind::Number, {}, "1500", {"fade-out time in milliseconds", nullptr}}},
     {9},
     {"Stop the sound, fading it out.", nullptr}},
    {11, "&SOUND_CTRL", "&SOUND_CTRL LOOP ON|OFF",
     {{"LOOP", ArgKind::Keyword, {{"LOOP", 0}}, nullptr, {"must be LOOP", nullptr}},
      {"switch", ArgKind::Keyword, {{"ON", 0}, {"OFF", 1}}, nullptr, {"ON loops the sound (stored as 0)", nullptr}}},
     {10},
     {"Switch the looping of sounds.", nullptr}},
    {12, "&VOICE", "&VOICE file second",
     {{"file", ArgKind::Name, {}, nullptr, {"the voice file", nullptr}},
      {"second", ArgKind::Name, {}, nullptr, {"a second name, or (STOP) to stop the voice", nullptr}}},
     {57, 11},
     {"Name the voice of the text that follows.", nullptr}},
    {13, "&SE", "&SE file",
     {{"file", ArgKind::Name, {}, nullptr, {"the sound-effect file", nullptr}}},
     {12},
     {"Play a sound-effect file.", nullptr}},
    {14, "&IF", "&IF condition THEN statement",
     {{"condition", ArgKind::Expression, {}, nullptr, {"flags, numbers and operators separated by spaces", nullptr}},
      {"THEN", ArgKind::Keyword, {{"THEN", 0}}, nullptr, {"in any case", nullptr}},
      {"statement", ArgKind::Text, {}, nullptr, {"any statement: a command, a text line or a label", nullptr}}},
     {13, 38},
     {"Run the rest of the line only when the condition holds.", nullptr}},
    {15, "&PARAMETER", "&PARAMETER flag = expression",
     {{"flag", ArgKind::Flag, {}, nullptr, {"the flag assigned (registered if new)", nullptr}},
      {"=", ArgKind::Keyword, {{"=", 0}}, nullptr, {"the assignment sign", nullptr}},
      {"expression", ArgKind::Expression, {}, nullptr, {"flags, numbers and operators separated by spaces; its flags must exist already", nullptr}}},
     {14, 38},
     {"Assign an expression to a flag.", nullptr}},
    {16, "&WAIT", "&WAIT duration",
     {{"duration", ArgKind::Number, {}, nullptr, {"the wait value", nullptr}}},
     {15},
     {"Wait.", nullptr}},
    {17, "&JUMP", "&JUMP (\"text\",label,...)",
     {{"choices", ArgKind::Choices, {}, nullptr, {"text and label pairs, without spaces", nullptr}}},
     {26, 24, 25},
     {"Offer choices, each jumping to a label.", nullptr}},
    {18, "&JUMPTEXT", "&JUMPTEXT (\"text\",file,...)",
     {{"choices", ArgKind::Choices, {}, nullptr, {"text and scenario-file pairs, without spaces", nullptr}}},
     {29, 27, 28},
     {"Offer choices, each going on in another scenario file.", nullptr}},
    {19, "&CJUMP", "&CJUMP (\"text\",label,condition,...)",
     {{"choices", ArgKind::Choices, {}, nullptr, {"text, label and condition triples, without spaces", nullptr}}},
     {32, 30, 38, 31},
     {"Offer the choices whose condition holds, each jumping to a label.", nullptr}},
    {20, "&CJUMPTEXT", "&CJUMPTEXT (\"text\",file,condition,...)",
     {{"choices", ArgKind::Choices, {}, nullptr, {"text, scenario-file and condition triples, without spaces", nullptr}}},
     {35, 33, 38, 34},
     {"Offer the choices whose condition holds, each going on in another scenario file.", nullptr}},
    {21, "&GOTO", "&GOTO label",
     {{"label", ArgKind::Label, {}, nullptr, {"a label of this script, without its colon", nullptr}}},
     {20},
     {"Jump to a label.", nullptr}},
    {22, "&GOTOTEXT", "&GOTOTEXT file [label]",
     {{"file", ArgKind::Script, {}, nullptr, {"the scenario file", nullptr}},
      {"label", ArgKind::Label, {}, "none", {"a label in that file", nullptr}}},
     {21},
     {"Go on in another scenario file.", nullptr}},
    {23, "&FONTSIZE", "&FONTSIZE [size]",
     {{"size", ArgKind::Number, {{"NORMAL", 15}}, "NORMAL (15), with a notice", {"a number (stored less 2) or NORMAL", nullptr}}},
     {40},
     {"Set the font size.", nullptr}},
    {24, "&FONTPOSITION", "&FONTPOSITION [position]",
     {{"position", ArgKind::Keyword, {{"LEFT_TOP", 0}, {"LEFT_CENTER", 1}, {"LEFT_DOWN", 2}, {"CENTER_TOP", 3}, {"CENTER", 4}, {"CENTER_DOWN", 5}, {"RIGHT_TOP", 6}, {"RIGHT_CENTER", 7}, {"RIGHT_DOWN", 8}}, "LEFT_TOP, with a notice", {"where the text stands in its window", nullptr}}},
     {41},
     {"Set the text position.", nullptr}},
    {25, "&CHARMODE", "&CHARMODE [mode]",
     {{"mode", ArgKind::Keyword, {{"BUST_UP", 0}, {"SYNC", 1}, {"MANUAL", 2}}, "SYNC, with a notice", {"how characters are shown", nullptr}}},
     {42},
     {"Set the character mode.", nullptr}},
    {26, "&END", "&END",
     {},
     {5, 37},
     {"End the script.", nullptr}},
    {27, "&SJ", "&SJ mode [effect]",
     {{"mode", ArgKind::Keyword, {{"TITLE", 0}, {"HEARTH", 1}, {"MOVE", 2}, {"PLAN", 3}, {"MOVIE", 4}, {"SR", 5}, {"DAY", 6}, {"END", 7}}, nullptr, {"the game screen", nullptr}},
      {"effect", ArgKind::Number, {}, "none", {"effect number; a word gives 0", nullptr}}},
     {60, 43},
     {"Switch to one of the game's screens.", nullptr}},
    {28, "&CG_H", "&CG_H file TD|BU [number]",
     {{"file", ArgKind::Name, {}, nullptr, {"the picture file", nullptr}},
      {"option", ArgKind::Keyword, {{"TD", 0}, {"BU", 1}}, nullptr, {"the direction", nullptr}},
      {"number", ArgKind::Number, {}, "2500", {"", nullptr}}},
     {64, 5, 2, 44},
     {"Show a picture that moves top-down or bottom-up.", nullptr}},
    {29, "&FLASH", "&FLASH [duration]",
     {{"duration", ArgKind::Number, {}, "750", {"milliseconds; a word gives 0", nullptr}}},
     {64, 39, 60},
     {"Flash the screen.", nullptr}},
    {30, "&MWC", "&MWC name",
     {{"name", ArgKind::Name, {}, nullptr, {"the text window's name", nullptr}}},
     {47},
     {"Choose the text window.", nullptr}},
    {31, "&OB", "&OB name x y SHOW|HIDE",
     {{"name", ArgKind::Name, {}, nullptr, {"the object", nullptr}},
      {"x", ArgKind::Number, {}, nullptr, {"first number", nullptr}},
      {"y", ArgKind::Number, {}, nullptr, {"second number", nullptr}},
      {"switch", ArgKind::Keyword, {{"SHOW", 0}, {"HIDE", 1}}, nullptr, {"exactly four arguments", nullptr}}},
     {49},
     {"Show or hide an object.", nullptr}},
    {32, "&MW", "&MW OFF|ON",
     {{"switch", ArgKind::Keyword, {{"OFF", 0}, {"ON", 1}}, nullptr, {"", nullptr}}},
     {50},
     {"Switch the text window off or on.", nullptr}},
    {33, "&SCR", "&SCR direction number1 number2",
     {{"direction", ArgKind::Keyword, {{"d", 0}, {"u", 1}, {"r", 2}, {"l", 3}}, nullptr, {"exactly three arguments", nullptr}},
      {"number1", ArgKind::Number, {}, nullptr, {"a word gives 0", nullptr}},
      {"number2", ArgKind::Number, {}, nullptr, {"a word gives 0", nullptr}}},
     {51},
     {"Scroll the screen.", nullptr}},
    {34, "&COLOR", "&COLOR colour text...",
     {{"colour", ArgKind::Colour, {}, "FFFFFF (white)", {"RRGGBB in hexadecimal", nullptr}},
      {"text", ArgKind::Text, {}, nullptr, {"the coloured text pieces", nullptr}}},
     {52, 22, 55},
     {"Write coloured text.", nullptr}},
    {35, "&CG_ORG", "&CG_ORG file origin [effect [duration]]",
     {{"file", ArgKind::Name, {}, nullptr, {"the picture file", nullptr}},
      {"origin", ArgKind::Keyword, {{"u", 0}, {"d", 1}, {"l", 2}, {"r", 3}, {"c", 4}}, nullptr, {"the picture's origin", nullptr}},
      {"effect", ArgKind::Number, {}, "-1 (none)", {"effect number; a word gives 0", nullptr}},
      {"duration", ArgKind::Number, {}, "750", {"milliseconds", nullptr}}},
     {5, 2, 53, 39, 60},
     {"Show a picture from an origin.", nullptr}},
    {36, "&BGCOLOR", "&BGCOLOR colour",
     {{"colour", ArgKind::Colour, {}, nullptr, {"RRGGBB in hexadecimal", nullptr}}},
     {54},
     {"Set the background colour.", nullptr}},
    {37, "&SHAK", "&SHAK kind [duration]",
     {{"kind", ArgKind::Keyword, {{"T", 90}, {"Y", 91}}, nullptr, {"only its first letter counts: T (tate) or Y (yoko), giving effect 90 or 91", nullptr}},
      {"duration", ArgKind::Number, {}, "500", {"milliseconds", nullptr}}},
     {64, 39, 60},
     {"Shake the screen.", nullptr}},
    {38, "&CLOCK", "&CLOCK on|off",
     {{"switch", ArgKind::Keyword, {{"off", 0}, {"on", 1}}, nullptr, {"", nullptr}}},
     {62},
     {"Switch the clock display on or off.", nullptr}},
    {39, "&TABLE", "&TABLE name",
     {{"name", ArgKind::Name, {}, nullptr, {"the table", nullptr}}},
     {68},
     {"Name a table.", nullptr}},
    {40, "&PLAN", "&PLAN",
     {},
     {69},
     {"Open the plan screen.", nullptr}},
    {41, "&STATE", "&STATE on|off",
     {{"switch", ArgKind::Keyword, {{"off", 0}, {"on", 1}}, nullptr, {"", nullptr}}},
     {70},
     {"Switch the state display on or off.", nullptr}},
    {42, "&ITEMLIST", "&ITEMLIST on|off",
     {{"switch", ArgKind::Keyword, {{"off", 0}, {"on", 1}}, nullptr, {"", nullptr}}},
     {72},
     {"Switch the item list on or off.", nullptr}},
};
// clang-format on
}  // namespace

const std::vector<CommandInfo> &Commands() { return kCommands; }

const char *InLanguage(const Text &t) {
  if (i18n::CurrentLanguage() == i18n::Language::Japanese && t.ja) return t.ja;
  return t.en;
}

int RequiredArguments(const CommandInfo &c) {
  int n = 0;
  for (const ParamInfo &p : c.params) n += p.defaultValue == nullptr;
  return n;
}

int MostArguments(const CommandInfo &c) {
  for (const ParamInfo &p : c.params)
    if (p.kind == ArgKind::Text || p.kind == ArgKind::Expression) return -1;
  return static_cast<int>(c.params.size());
}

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
