/*
 * Holds a constant table of script commands, one row each with syntax, parameters, record opcodes
 * and English and Japanese help, and answers questions about it. A row's place in the table is its
 * key: a lookup by number goes straight to the row, while a lookup by name scans the rows from the
 * top. Both give a pointer into the table itself, or null, and the argument counts are then worked
 * out from that row's parameter list. Nothing here changes after start-up, so the functions can be
 * called in any order.
 */
#include "model/reference.h"

#include <cctype>

#include "model/model.h"
#include "tools/i18n.h"

namespace model {
namespace {
// clang-format off
const std::vector<CommandInfo> kCommands = {
    {0, "&FI", "&FI [duration]",
     {{"duration", ArgKind::Number, {}, "750", {"milliseconds; a word gives 0", "ミリ秒。単語なら 0"}}},
     {39, 0},
     {"Fade the screen in.", "画面をフェードインします。"}},
    {1, "&FO", "&FO [WHITE|BLACK] [duration]",
     {{"colour", ArgKind::Keyword, {{"WHITE", 0xFFFFFF}, {"BLACK", 0}}, "BLACK", {"the colour faded to; another word is taken as the duration", "フェードする先の色。ほかの単語は時間とみなします"}},
      {"duration", ArgKind::Number, {}, "750", {"milliseconds", "ミリ秒"}}},
     {64, 39, 1},
     {"Fade the screen out to white or black.", "画面を白か黒へフェードアウトします。"}},
    {2, "&CG", "&CG file [effect [duration]]",
     {{"file", ArgKind::Name, {}, nullptr, {"the picture file", "画像ファイル"}},
      {"effect", ArgKind::Number, {}, N_("-1 (none)"), {"effect number; a word gives 0", "効果の番号。単語なら 0"}},
      {"duration", ArgKind::Number, {}, "750", {"milliseconds", "ミリ秒"}}},
     {64, 5, 2, 39, 60},
     {"Show a picture.", "画像を表示します。"}},
    {3, "&CG_BG", "&CG_BG file [effect [duration]]",
     {{"file", ArgKind::Name, {}, nullptr, {"the background picture file", "背景の画像ファイル"}},
      {"effect", ArgKind::Number, {}, N_("-1 (none)"), {"effect number; a word gives -1", "効果の番号。単語なら -1"}},
      {"duration", ArgKind::Number, {}, "750", {"milliseconds", "ミリ秒"}}},
     {64, 5, 3, 39, 60},
     {"Show a background picture.", "背景の画像を表示します。"}},
    {4, "&CHAR", "&CHAR name1 name2 [name3] [position]",
     {{"name1", ArgKind::Name, {}, nullptr, {"the character", "キャラクター"}},
      {"name2", ArgKind::Name, {}, nullptr, {"the picture of the character", "キャラクターの画像"}},
      {"name3", ArgKind::Name, {}, N_("none"), {"a third name, such as the face", "顔などの3つ目の名前"}},
      {"position", ArgKind::Keyword, {{"l", 1}, {"r", 2}, {"c", 3}, {"cb", 4}, {"b", 5}}, N_("6 (none)"), {"where the character stands", "キャラクターの立つ位置"}}},
     {64, 4},
     {"Show a character.", "キャラクターを表示します。"}},
    {5, "&CHARCLEAR", "&CHARCLEAR [position]",
     {{"position", ArgKind::Keyword, {{"l", 1}, {"r", 2}, {"c", 3}, {"cb", 4}, {"b", 5}}, N_("0 (all)"), {"the character to remove; another word gives 0xFFFF", "消すキャラクター。ほかの単語なら 0xFFFF"}}},
     {64, 5},
     {"Remove the character at a position, or every character.", "ある位置のキャラクター、またはすべてのキャラクターを消します。"}},
    {6, "&TEXTMODE", "&TEXTMODE mode",
     {{"mode", ArgKind::Keyword, {{"SLOW", 0}, {"NORMAL", 1}, {"SYNC", 2}}, nullptr, {"how text appears", "本文の現れ方"}}},
     {6},
     {"Set the text mode.", "本文の表示方法を設定します。"}},
    {7, "&TEXTSPEED", "&TEXTSPEED speed",
     {{"speed", ArgKind::Number, {{"NORMAL", -1}}, nullptr, {"a number (a negative one too), or NORMAL", "数値(負の数も可)、または NORMAL"}}},
     {66, 7},
     {"Set the text speed.", "本文の速さを設定します。"}},
    {8, "&ENDING", "&ENDING",
     {},
     {5, 37},
     {"End the script (the same as &END).", "スクリプトを終えます(&END と同じです)。"}},
    {9, "&SOUND", "&SOUND number",
     {{"number", ArgKind::Number, {}, nullptr, {"the sound (music) number; exactly one argument", "音(音楽)の番号。引数はちょうど1個"}}},
     {8},
     {"Play a numbered sound.", "番号の音を鳴らします。"}},
    {10, "&SOUNDSTOP", "&SOUNDSTOP [FO [fade]]",
     {{"FO", ArgKind::Keyword, {{"FO", 0}}, N_("none"), {"must be FO when given", "書くなら FO"}},
      {"fade", ArgKind::Number, {}, "1500", {"fade-out time in milliseconds", "フェードアウトの時間(ミリ秒)"}}},
     {9},
     {"Stop the sound, fading it out.", "音をフェードアウトして止めます。"}},
    {11, "&SOUND_CTRL", "&SOUND_CTRL LOOP ON|OFF",
     {{"LOOP", ArgKind::Keyword, {{"LOOP", 0}}, nullptr, {"must be LOOP", "LOOP であること"}},
      {"switch", ArgKind::Keyword, {{"ON", 0}, {"OFF", 1}}, nullptr, {"ON loops the sound (stored as 0)", "ON で音をループします(0 として記録)"}}},
     {10},
     {"Switch the looping of sounds.", "音のループを切り替えます。"}},
    {12, "&VOICE", "&VOICE file second",
     {{"file", ArgKind::Name, {}, nullptr, {"the voice file", "ボイスファイル"}},
      {"second", ArgKind::Name, {}, nullptr, {"a second name, or (STOP) to stop the voice", "2つ目の名前、またはボイスを止める (STOP)"}}},
     {57, 11},
     {"Name the voice of the text that follows.", "続く本文のボイスを指定します。"}},
    {13, "&SE", "&SE file",
     {{"file", ArgKind::Name, {}, nullptr, {"the sound-effect file", "効果音のファイル"}}},
     {12},
     {"Play a sound-effect file.", "効果音のファイルを鳴らします。"}},
    {14, "&IF", "&IF condition THEN statement",
     {{"condition", ArgKind::Expression, {}, nullptr, {"flags, numbers and operators separated by spaces", "空白で区切ったフラグ、数値、演算子"}},
      {"THEN", ArgKind::Keyword, {{"THEN", 0}}, nullptr, {"in any case", "大文字小文字は問いません"}},
      {"statement", ArgKind::Text, {}, nullptr, {"any statement: a command, a text line or a label", "どんな文でも: コマンド、本文の行、ラベル"}}},
     {13, 38},
     {"Run the rest of the line only when the condition holds.", "条件が成り立つときだけ、行の残りを実行します。"}},
    {15, "&PARAMETER", "&PARAMETER flag = expression",
     {{"flag", ArgKind::Flag, {}, nullptr, {"the flag assigned (registered if new)", "代入するフラグ(新しければ登録します)"}},
      {"=", ArgKind::Keyword, {{"=", 0}}, nullptr, {"the assignment sign", "代入の記号"}},
      {"expression", ArgKind::Expression, {}, nullptr, {"flags, numbers and operators separated by spaces; its flags must exist already", "空白で区切ったフラグ、数値、演算子。フラグは既に存在していること"}}},
     {14, 38},
     {"Assign an expression to a flag.", "フラグに式の値を代入します。"}},
    {16, "&WAIT", "&WAIT duration",
     {{"duration", ArgKind::Number, {}, nullptr, {"the wait value", "待つ値"}}},
     {15},
     {"Wait.", "待ちます。"}},
    {17, "&JUMP", "&JUMP (\"text\",label,...)",
     {{"choices", ArgKind::Choices, {}, nullptr, {"text and label pairs, without spaces", "文とラベルの組(空白なし)"}}},
     {26, 24, 25},
     {"Offer choices, each jumping to a label.", "選択肢を出し、それぞれラベルへジャンプします。"}},
    {18, "&JUMPTEXT", "&JUMPTEXT (\"text\",file,...)",
     {{"choices", ArgKind::Choices, {}, nullptr, {"text and scenario-file pairs, without spaces", "文とシナリオファイルの組(空白なし)"}}},
     {29, 27, 28},
     {"Offer choices, each going on in another scenario file.", "選択肢を出し、それぞれ別のシナリオファイルに進みます。"}},
    {19, "&CJUMP", "&CJUMP (\"text\",label,condition,...)",
     {{"choices", ArgKind::Choices, {}, nullptr, {"text, label and condition triples, without spaces", "文、ラベル、条件の組(空白なし)"}}},
     {32, 30, 38, 31},
     {"Offer the choices whose condition holds, each jumping to a label.", "条件が成り立つ選択肢を出し、それぞれラベルへジャンプします。"}},
    {20, "&CJUMPTEXT", "&CJUMPTEXT (\"text\",file,condition,...)",
     {{"choices", ArgKind::Choices, {}, nullptr, {"text, scenario-file and condition triples, without spaces", "文、シナリオファイル、条件の組(空白なし)"}}},
     {35, 33, 38, 34},
     {"Offer the choices whose condition holds, each going on in another scenario file.", "条件が成り立つ選択肢を出し、それぞれ別のシナリオファイルに進みます。"}},
    {21, "&GOTO", "&GOTO label",
     {{"label", ArgKind::Label, {}, nullptr, {"a label of this script, without its colon", "このスクリプトのラベル(コロンは付けません)"}}},
     {20},
     {"Jump to a label.", "ラベルへジャンプします。"}},
    {22, "&GOTOTEXT", "&GOTOTEXT file [label]",
     {{"file", ArgKind::Script, {}, nullptr, {"the scenario file", "シナリオファイル"}},
      {"label", ArgKind::Label, {}, N_("none"), {"a label in that file", "そのファイルの中のラベル"}}},
     {21},
     {"Go on in another scenario file.", "別のシナリオファイルに進みます。"}},
    {23, "&FONTSIZE", "&FONTSIZE [size]",
     {{"size", ArgKind::Number, {{"NORMAL", 15}}, N_("NORMAL (15), with a notice"), {"a number (stored less 2) or NORMAL", "数値(2 を引いて記録)、または NORMAL"}}},
     {40},
     {"Set the font size.", "文字の大きさを設定します。"}},
    {24, "&FONTPOSITION", "&FONTPOSITION [position]",
     {{"position", ArgKind::Keyword, {{"LEFT_TOP", 0}, {"LEFT_CENTER", 1}, {"LEFT_DOWN", 2}, {"CENTER_TOP", 3}, {"CENTER", 4}, {"CENTER_DOWN", 5}, {"RIGHT_TOP", 6}, {"RIGHT_CENTER", 7}, {"RIGHT_DOWN", 8}}, N_("LEFT_TOP, with a notice"), {"where the text stands in its window", "ウィンドウの中での本文の位置"}}},
     {41},
     {"Set the text position.", "本文の位置を設定します。"}},
    {25, "&CHARMODE", "&CHARMODE [mode]",
     {{"mode", ArgKind::Keyword, {{"BUST_UP", 0}, {"SYNC", 1}, {"MANUAL", 2}}, N_("SYNC, with a notice"), {"how characters are shown", "キャラクターの表示方法"}}},
     {42},
     {"Set the character mode.", "キャラクターの表示方法を設定します。"}},
    {26, "&END", "&END",
     {},
     {5, 37},
     {"End the script.", "スクリプトを終えます。"}},
    {27, "&SJ", "&SJ mode [effect]",
     {{"mode", ArgKind::Keyword, {{"TITLE", 0}, {"HEARTH", 1}, {"MOVE", 2}, {"PLAN", 3}, {"MOVIE", 4}, {"SR", 5}, {"DAY", 6}, {"END", 7}}, nullptr, {"the game screen", "ゲームの画面"}},
      {"effect", ArgKind::Number, {}, N_("none"), {"effect number; a word gives 0", "効果の番号。単語なら 0"}}},
     {60, 43},
     {"Switch to one of the game's screens.", "ゲームの画面のひとつに切り替えます。"}},
    {28, "&CG_H", "&CG_H file TD|BU [number]",
     {{"file", ArgKind::Name, {}, nullptr, {"the picture file", "画像ファイル"}},
      {"option", ArgKind::Keyword, {{"TD", 0}, {"BU", 1}}, nullptr, {"the direction", "向き"}},
      {"number", ArgKind::Number, {}, "2500", {"", nullptr}}},
     {64, 5, 2, 44},
     {"Show a picture that moves top-down or bottom-up.", "上から下、または下から上へ動く画像を表示します。"}},
    {29, "&FLASH", "&FLASH [duration]",
     {{"duration", ArgKind::Number, {}, "750", {"milliseconds; a word gives 0", "ミリ秒。単語なら 0"}}},
     {64, 39, 60},
     {"Flash the screen.", "画面をフラッシュします。"}},
    {30, "&MWC", "&MWC name",
     {{"name", ArgKind::Name, {}, nullptr, {"the text window's name", "テキストウィンドウの名前"}}},
     {47},
     {"Choose the text window.", "テキストウィンドウを選びます。"}},
    {31, "&OB", "&OB name x y SHOW|HIDE",
     {{"name", ArgKind::Name, {}, nullptr, {"the object", "オブジェクト"}},
      {"x", ArgKind::Number, {}, nullptr, {"first number", "1つ目の数値"}},
      {"y", ArgKind::Number, {}, nullptr, {"second number", "2つ目の数値"}},
      {"switch", ArgKind::Keyword, {{"SHOW", 0}, {"HIDE", 1}}, nullptr, {"exactly four arguments", "引数はちょうど4個"}}},
     {49},
     {"Show or hide an object.", "オブジェクトを表示、または隠します。"}},
    {32, "&MW", "&MW OFF|ON",
     {{"switch", ArgKind::Keyword, {{"OFF", 0}, {"ON", 1}}, nullptr, {"", nullptr}}},
     {50},
     {"Switch the text window off or on.", "テキストウィンドウの表示を切り替えます。"}},
    {33, "&SCR", "&SCR direction number1 number2",
     {{"direction", ArgKind::Keyword, {{"d", 0}, {"u", 1}, {"r", 2}, {"l", 3}}, nullptr, {"exactly three arguments", "引数はちょうど3個"}},
      {"number1", ArgKind::Number, {}, nullptr, {"a word gives 0", "単語なら 0"}},
      {"number2", ArgKind::Number, {}, nullptr, {"a word gives 0", "単語なら 0"}}},
     {51},
     {"Scroll the screen.", "画面をスクロールします。"}},
    {34, "&COLOR", "&COLOR colour text...",
     {{"colour", ArgKind::Colour, {}, N_("FFFFFF (white)"), {"RRGGBB in hexadecimal", "16進数の RRGGBB"}},
      {"text", ArgKind::Text, {}, nullptr, {"the coloured text pieces", "色付きの本文の断片"}}},
     {52, 22, 55},
     {"Write coloured text.", "色付きの本文を書きます。"}},
    {35, "&CG_ORG", "&CG_ORG file origin [effect [duration]]",
     {{"file", ArgKind::Name, {}, nullptr, {"the picture file", "画像ファイル"}},
      {"origin", ArgKind::Keyword, {{"u", 0}, {"d", 1}, {"l", 2}, {"r", 3}, {"c", 4}}, nullptr, {"the picture's origin", "画像の基準の位置"}},
      {"effect", ArgKind::Number, {}, N_("-1 (none)"), {"effect number; a word gives 0", "効果の番号。単語なら 0"}},
      {"duration", ArgKind::Number, {}, "750", {"milliseconds", "ミリ秒"}}},
     {5, 2, 53, 39, 60},
     {"Show a picture from an origin.", "基準の位置から画像を表示します。"}},
    {36, "&BGCOLOR", "&BGCOLOR colour",
     {{"colour", ArgKind::Colour, {}, nullptr, {"RRGGBB in hexadecimal", "16進数の RRGGBB"}}},
     {54},
     {"Set the background colour.", "背景色を設定します。"}},
    {37, "&SHAK", "&SHAK kind [duration]",
     {{"kind", ArgKind::Keyword, {{"T", 90}, {"Y", 91}}, nullptr, {"only its first letter counts: T (tate) or Y (yoko), giving effect 90 or 91", "最初の1文字だけを見ます: T(縦)か Y(横)で、効果 90 か 91 になります"}},
      {"duration", ArgKind::Number, {}, "500", {"milliseconds", "ミリ秒"}}},
     {64, 39, 60},
     {"Shake the screen.", "画面を揺らします。"}},
    {38, "&CLOCK", "&CLOCK on|off",
     {{"switch", ArgKind::Keyword, {{"off", 0}, {"on", 1}}, nullptr, {"", nullptr}}},
     {62},
     {"Switch the clock display on or off.", "時計の表示を切り替えます。"}},
    {39, "&TABLE", "&TABLE name",
     {{"name", ArgKind::Name, {}, nullptr, {"the table", "テーブル"}}},
     {68},
     {"Name a table.", "テーブルを指定します。"}},
    {40, "&PLAN", "&PLAN",
     {},
     {69},
     {"Open the plan screen.", "予定の画面を開きます。"}},
    {41, "&STATE", "&STATE on|off",
     {{"switch", ArgKind::Keyword, {{"off", 0}, {"on", 1}}, nullptr, {"", nullptr}}},
     {70},
     {"Switch the state display on or off.", "状態の表示を切り替えます。"}},
    {42, "&ITEMLIST", "&ITEMLIST on|off",
     {{"switch", ArgKind::Keyword, {{"off", 0}, {"on", 1}}, nullptr, {"", nullptr}}},
     {72},
     {"Switch the item list on or off.", "アイテム一覧の表示を切り替えます。"}},
};
// clang-format on
}  // namespace

// Gives a reference to the one table, not a copy, so pointers and references to its rows stay good
// until the program ends. The vector is filled while this file's globals are constructed, so a
// constructor of a global in another source file must not count on finding the rows there yet.
const std::vector<CommandInfo> &Commands() { return kCommands; }

// Picks one of the two pointers in t and returns it as it is, without copying the characters. The
// Text itself may be a temporary, but the strings it points to must outlive the use of the result.
// The language is asked for at each call and not remembered here.
const char *InLanguage(const Text &t) {
  // Both tests must hold: with Japanese chosen but a null ja, control falls through to the English
  // text. Several parameters in the table have no Japanese description, so without the second test
  // their null would reach the caller.
  if (i18n::CurrentLanguage() == i18n::Language::Japanese && t.ja) return t.ja;
  return t.en;
}

// Derives the count from the table's defaults, so making a parameter optional takes only a
// non-null defaultValue in its row. For &CG the file has none while effect and duration do, which
// gives 1; for &FI it gives 0. The result is a count and not a position: in &COLOR the optional
// colour comes before the required text.
int RequiredArguments(const CommandInfo &c) {
  int n = 0;
  // The comparison yields a bool that adds 1 for a null default and 0 otherwise. Only null counts
  // as missing: a default such as "none" still marks the parameter as optional, since the
  // default's wording is never read here.
  for (const ParamInfo &p : c.params) n += p.defaultValue == nullptr;
  return n;
}

// Goes by the kinds of the parameters, not by their defaults. &CG gives 3, &END gives 0, and &IF
// gives -1 because its condition and its statement may each run over many words. A caller has to
// test for -1 before comparing, or every argument count would look too large.
int MostArguments(const CommandInfo &c) {
  // One open-ended parameter anywhere in the list is enough, so the search stops at the first. In
  // &PARAMETER it is the third, after the flag and the equals sign. Choices is not among these
  // kinds: a jump list is written without spaces and counts as a single argument, so &JUMP gives
  // 1. A new kind that can span several words has to be added to this test.
  for (const ParamInfo &p : c.params)
    if (p.kind == ArgKind::Text || p.kind == ArgKind::Expression) return -1;
  // Reached only when no parameter is open-ended, so each one stands for exactly one argument and
  // the list's length is the upper limit. The cast turns the unsigned size into the int that also
  // has to carry -1.
  return static_cast<int>(c.params.size());
}

// Looks the name up through the stored row number each time, so a command always shows the
// spelling the table has, whatever case the script used.
Str Command::name() const {
  const CommandInfo *info = FindCommand(command);
  // The lookup gives null for a number outside the table, and the fallback keeps that null from
  // being dereferenced. A caller sees an empty name instead of a failure.
  return Str(info ? info->name : "");
}

// Uses the number as a position in the table and never looks at the row's own index field. The two
// have to agree, so a row inserted, removed or moved without renumbering the others would make
// this return the wrong command.
const CommandInfo *FindCommand(int index) {
  // Both bounds are checked before the element is touched, because operator[] on a vector does no
  // check of its own. With rows 0 to 42, 42 gives &ITEMLIST, while -1 and 43 give null. The size
  // is cast to int so that the comparison stays signed.
  return index >= 0 && index < static_cast<int>(kCommands.size()) ? &kCommands[index] : nullptr;
}

// Compares the whole name, including the leading "&", so "&fi" finds a row and "fi" does not. Only
// the caller's letters are raised to upper case, which means names in the table must be written in
// capitals or they can never match. The scan is linear and returns the first hit, so names must
// also be unique.
const CommandInfo *FindCommand(const std::string &name) {
  for (const CommandInfo &c : kCommands) {
    size_t n = 0;
    // Counts the leading characters that agree and stops at the end of either string, so neither
    // is read past its end. The casts to unsigned char are needed because toupper is undefined for
    // negative values, which bytes of Japanese text become where char is signed.
    while (c.name[n] && n < name.size() &&
           toupper(static_cast<unsigned char>(name[n])) == static_cast<unsigned char>(c.name[n]))
      ++n;
    // Both strings must have ended together, or a prefix would pass for a match. "&CG_BG" against
    // the row &CG stops at n = 3 with the row used up but the name not; "&CG" against the row
    // &CG_BG stops at 3 the other way round.
    if (!c.name[n] && n == name.size()) return &c;
  }
  return nullptr;
}

// Gives a fixed English word for the kind, which does not follow the tool's language.
const char *ToString(ArgKind kind) {
  // The order must be that of the enumerators of ArgKind, since the value itself is the subscript:
  // Number is 0 and gives "number", Choices is 10 and gives "choices". A kind added or moved in
  // the enum needs the same change here, or later kinds get the wrong word.
  static const char *const names[] = {"number", "keyword",    "name",      "label",  "script", "text",
                                      "flag",   "expression", "condition", "colour", "choices"};
  // There is no range check, so kind must be one of the declared enumerators and not a number cast
  // to the type.
  return names[static_cast<int>(kind)];
}

}  // namespace model
