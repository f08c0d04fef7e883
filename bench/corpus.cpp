/*
 * Builds benchmark scripts in memory from a size and a seed. Each Corpus_ function makes its own
 * Random and appends lines to the strings of the Corpus it returns; for the mixed corpus that one
 * generator is passed by reference through Scene to the line writers. Every draw moves the shared
 * state, so adding, dropping or reordering one changes the text after it for the same seed.
 * Japanese phrases are held as UTF-8 and converted to CP932 once, on first use, while the command
 * text around them is ASCII and is appended as it stands.
 */
#include "corpus.h"

#include <iconv.h>

#include <cstdio>
#include <vector>

namespace {
// splitmix64: the same numbers on every platform and library.
class Random {
 public:
  // The multiplication is done in 64 bits, so neighbouring seeds start far apart; the 1 added
  // keeps seed 0 from starting at state zero.
  explicit Random(uint32_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    // The state only moves by a fixed odd step, and the mixing below works on a copy, so the
    // sequence repeats only after 2^64 draws.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n must be at least 1: zero would divide by zero, and a negative n would
  // become a huge unsigned divisor.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }

 private:
  uint64_t state_;
};

std::string ToCp932(const std::string &utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  // Without a CP932 converter the text is returned still in UTF-8, with one message for each
  // string.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    fprintf(stderr, "corpus: iconv has no CP932\n");
    return utf8;
  }
  // Ample room: a kanji takes three bytes in UTF-8 but two in CP932, so the output does not
  // outgrow the input.
  std::string out(utf8.size() * 2 + 4, '\0');
  char *src = const_cast<char *>(utf8.data());
  size_t srcLeft = utf8.size();
  char *dst = &out[0];
  size_t dstLeft = out.size();
  iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  // iconv counts dstLeft down as it writes, so the difference is the converted length and the zero
  // padding is cut off.
  out.resize(out.size() - dstLeft);
  return out;
}

std::vector<std::string> ToCp932(const std::vector<const char *> &utf8) {
  std::vector<std::string> out;
  for (const char *s : utf8) out.push_back(ToCp932(s));
  return out;
}

// The phrase tables, converted once.
struct Phrases {
  // In CP932 the second byte of ソ and of 表 is 0x5C, the ASCII backslash, so the line that holds
  // them also covers double-byte characters whose tail looks like ASCII.
  std::vector<std::string> narration = ToCp932({
      "夕暮れの校舎に、冷たい風が吹き抜けていく。",
      "窓の外では、桜の花びらが静かに舞っていた。",
      "誰もいない廊下に、足音だけが響いている。",
      "遠くで電車の走る音が聞こえた。",
      "彼女は小さく息をついて、空を見上げた。",
      "机の上には、読みかけの本が一冊置かれている。",
      "雨はいつの間にか上がっていた。",
      "時計の針は、もうすぐ七時を指そうとしていた。",
      "ソファに表示された予定表を、もう一度確かめる。",
      "商店街の灯りが、ひとつ、またひとつと消えていく。",
  });
  std::vector<std::string> speech = ToCp932({
      "おはよう、今日も早いね。",
      "ねえ、ちょっと聞いてもいい？",
      "そんなこと、急に言われても困るよ。",
      "また明日、ここで会おうね。",
      "本当に、それでいいの？",
      "ありがとう。助かったよ。",
      "待って！まだ話は終わってない。",
      "うん、わかった。行ってくる。",
  });
  std::vector<std::string> speakers = ToCp932({"太郎", "花子", "先生", "美咲", "健一", "店員"});
  std::vector<std::string> choices = ToCp932({"教室へ行く", "屋上へ行く", "帰る", "話しかける", "黙っている"});
  std::string red = ToCp932("赤い");
  std::string word = ToCp932("言葉");
  std::string letter = ToCp932("手紙");
  std::string greeting = ToCp932("こんにちは、$1さん。");
  std::string farewell = ToCp932("またね、$2。");
  std::string friendName = ToCp932("友人");
};

const Phrases &P() {
  // Built on the first call and kept until the process exits, so references handed out by Pick
  // stay valid.
  static const Phrases phrases;
  return phrases;
}

// The table must not be empty. Its length is the divisor of the draw, so adding a phrase also
// changes which of the old ones a seed selects.
const std::string &Pick(Random &r, const std::vector<std::string> &v) { return v[r.Below(static_cast<int>(v.size()))]; }

std::string Num(long v) { return std::to_string(v); }

// Names of one width whatever their number, so a series' script grows
// exactly with its count.
std::string Wide(const char *stem, int i) {
  // The width holds up to 99999; a sixth digit would lengthen the name.
  char b[32];
  snprintf(b, sizeof b, "%s%05d", stem, i);
  return b;
}

// Narration: one or two words of Japanese text, sometimes with a break mark
// or an inline colour.
void Narration(std::string &s, Random &r) {
  s += Pick(r, P().narration);
  if (r.Chance(30)) s += "$e" + Pick(r, P().narration);
  if (r.Chance(15)) s += " &color ff0000 " + P().red + " &color ffffff " + P().word;
  if (r.Chance(10)) s += " " + P().greeting;
  s += "\r\n";
}

void Speaker(std::string &s, Random &r, int voice) {
  s += "#" + Pick(r, P().speakers);
  if (r.Chance(40)) s += " (v" + Num(10000 + voice) + ")";
  s += " " + Pick(r, P().speech);
  if (r.Chance(25)) s += "$e" + Pick(r, P().speech);
  if (r.Chance(10)) s += " " + P().farewell;
  s += "\r\n";
}

// Flag names are letters only (the condition compiler ends a name at a
// digit), four of them after the stem: one width up to 456976 flags.
std::string Flag(int i) {
  std::string name = "flag_";
  // Base 26 with the lowest digit first: 0 is flag_aaaa, 1 is flag_baaa, 28 is flag_cbaa. From
  // 456976 on the names repeat.
  for (int k = 0; k < 4; ++k, i /= 26) name += static_cast<char>('a' + i % 26);
  return name;
}
std::string Scene(int i) { return "scene" + Num(i); }

// Every presentation command, in a realistic spread of forms.
void Presentation(std::string &s, Random &r) {
  // Both are drawn before the switch, so they use up two draws even for commands that name no
  // picture or character.
  int pic = r.Below(40), ch = r.Below(12);
  // The bound must match the cases: 0 to 31 are listed and 32 falls to the default. A new case
  // needs a larger bound to be reached.
  switch (r.Below(33)) {
    case 0: s += "&FI " + Num(100 * (1 + r.Below(10))); break;
    case 1: s += r.Chance(50) ? "&FO white 1000" : "&FO BLACK " + Num(100 * (1 + r.Below(10))); break;
    case 2: s += "&CG bg" + Num(pic) + " 3 " + Num(100 + r.Below(900)); break;
    case 3: s += "&CG_BG bg" + Num(pic) + " 1 500"; break;
    case 4: s += "&CHAR ch" + Num(ch) + " face" + Num(r.Below(5)) + (r.Chance(50) ? " l" : " c"); break;
    case 5: s += r.Chance(50) ? "&CHARCLEAR l" : "&CHARCLEAR r"; break;
    case 6: s += r.Chance(50) ? "&TEXTMODE NORMAL" : "&TEXTMODE SYNC"; break;
    case 7: s += "&TEXTSPEED " + Num(r.Below(5)); break;
    case 8: s += "&SOUND " + Num(1 + r.Below(30)); break;
    case 9: s += "&SOUNDSTOP FO " + Num(100 * (1 + r.Below(20))); break;
    case 10: s += r.Chance(50) ? "&SOUND_CTRL LOOP ON" : "&SOUND_CTRL LOOP OFF"; break;
    case 11: s += "&SE se" + Num(r.Below(50)); break;
    case 12: s += "&WAIT " + Num(100 * (1 + r.Below(20))); break;
    case 13: s += r.Chance(50) ? "&FONTSIZE NORMAL" : "&FONTSIZE " + Num(12 + r.Below(12)); break;
    case 14: s += r.Chance(50) ? "&FONTPOSITION CENTER" : "&FONTPOSITION LEFT_TOP"; break;
    case 15: s += r.Chance(50) ? "&CHARMODE BUST_UP" : "&CHARMODE SYNC"; break;
    case 16: s += "&SJ DAY " + Num(1 + r.Below(30)); break;
    case 17: s += "&CG_H bg" + Num(pic) + " TD " + Num(500 + r.Below(1500)); break;
    case 18: s += "&FLASH " + Num(50 + r.Below(200)); break;
    case 19: s += "&MWC def"; break;
    case 20: s += "&OB box" + Num(r.Below(9)) + " " + Num(r.Below(640)) + " " + Num(r.Below(480)) + " SHOW"; break;
    case 21: s += r.Chance(50) ? "&MW ON" : "&MW OFF"; break;
    case 22: s += "&SCR u " + Num(10 + r.Below(50)) + " " + Num(100 + r.Below(900)); break;
    case 23: s += "&COLOR ff0000 " + P().red + " " + P().letter; break;
    case 24: s += "&CG_ORG bg" + Num(pic) + " c " + Num(1 + r.Below(4)); break;
    case 25: s += "&BGCOLOR " + std::string(r.Chance(50) ? "FFFFFF" : "000000"); break;
    case 26: s += "&SHAK TATE " + Num(10 + r.Below(40)); break;
    case 27: s += r.Chance(50) ? "&CLOCK ON" : "&CLOCK OFF"; break;
    case 28: s += "&TABLE list0" + Num(1 + r.Below(9)); break;
    case 29: s += "&PLAN"; break;
    case 30: s += r.Chance(50) ? "&STATE ON" : "&STATE OFF"; break;
    case 31: s += r.Chance(50) ? "&ITEMLIST ON" : "&ITEMLIST OFF"; break;
    default: s += "$ch" + Num(ch) + " face" + Num(r.Below(5)) + " r"; break;  // the shortcut
  }
  s += "\r\n";
}

// Control flow inside scene k of `scenes`: expressions on the flag pool,
// conditions, jump lists, forward and backward jumps.
void Flow(std::string &s, Random &r, int k, int scenes, int flags) {
  std::string a = Flag(r.Below(flags)), b = Flag(r.Below(flags));
  // Scene 0 has nothing before it and names itself, which also avoids Below(0).
  std::string back = Scene(k > 0 ? r.Below(k) : 0);
  std::string ahead = Scene(k + 1 + r.Below(3) < scenes ? k + 1 + r.Below(3) : scenes - 1);
  switch (r.Below(8)) {
    case 0: s += "&PARAMETER " + a + " = " + a + " + " + Num(1 + r.Below(5)); break;
    case 1: s += "&PARAMETER " + a + " = " + b + " * 2 - " + a + " % 3"; break;
    case 2: s += "&IF " + a + " >= " + Num(r.Below(10)) + " THEN &GOTO " + ahead; break;
    case 3: s += "&IF " + a + " == 1 && " + b + " < 5 THEN &PARAMETER " + b + " = " + b + " + 1"; break;
    case 4:
      // &JUMP lists pairs of choice and target; &CJUMP below adds a condition after each pair.
      s += "&JUMP (" + Pick(r, P().choices) + "," + ahead + "," + Pick(r, P().choices) + "," + back + ")";
      break;
    case 5:
      s += "&CJUMP (" + Pick(r, P().choices) + "," + ahead + "," + a + "==1," + Pick(r, P().choices) + "," + back +
           "," + b + "<3&&" + a + "!=2)";
      break;
    case 6: s += "&GOTO " + (r.Chance(50) ? ahead : back); break;
    default:
      s += r.Chance(50) ? "&JUMPTEXT (" + Pick(r, P().choices) + ",chapter" + Num(r.Below(9)) + ")"
                        : "&CJUMPTEXT (" + Pick(r, P().choices) + ",chapter" + Num(r.Below(9)) + "," + a + ">0)";
      break;
  }
  s += "\r\n";
}

// Plain ASCII, so it needs no conversion; the macros with Japanese text are added by MixedMacros.
const char kMacroFile[] =
    "; macros shared by the scenario\r\n"
    "MACRO fadein = &FI 500\r\n"
    "MACRO bgm = &SOUND 3\r\n"
    "MACRO pause = &WAIT 1000\r\n"
    "MACRO quake = &SHAK TATE 30\r\n";

std::string MixedMacros() {
  return kMacroFile + ToCp932("MACRO greet = 今日はいい天気ですね、$1さん。\r\n") +
         ToCp932("MACRO sigh = はあ……。\r\n");
}

void MacroUse(std::string &s, Random &r) {
  // These must match the macros defined in kMacroFile and MixedMacros, and the bound of the draw
  // must match their number.
  static const char *const kNames[] = {"@fadein", "@bgm", "@pause", "@quake", "@greet", "@sigh"};
  s += kNames[r.Below(6)];
  s += "\r\n";
}

void Scene(std::string &s, Random &r, int k, int scenes, int flags) {
  s += "; scene " + Num(k) + "\r\n" + Scene(k) + ":\r\n";
  int pages = 2 + r.Below(4);
  for (int page = 0; page < pages; ++page) {
    int lines = 1 + r.Below(4);
    for (int i = 0; i < lines; ++i) {
      // Out of 100: 35 narration, 30 speech, 17 presentation, 12 flow and 6 macro uses.
      int what = r.Below(100);
      if (what < 35)
        Narration(s, r);
      else if (what < 65)
        Speaker(s, r, k * 16 + i);
      else if (what < 82)
        Presentation(s, r);
      else if (what < 94)
        Flow(s, r, k, scenes, flags);
      else
        MacroUse(s, r);
    }
    s += "\r\n";  // the page ends
  }
}
}  // namespace

Corpus Corpus_Mixed(size_t bytes, uint32_t seed) {
  Random r(seed);
  // Scenes average about 500 bytes; the bound fixes the labels that forward
  // jumps may name, and those the text does not reach are defined at the end.
  int scenes = static_cast<int>(bytes / 300) + 2;
  // For 10000 bytes there are 33 + 2 = 35 scenes and 20 + 1 = 21 flags.
  int flags = 20 + scenes / 20;
  Corpus c;
  c.macros = MixedMacros();
  std::string &s = c.script;
  s.reserve(bytes + 4096);
  // The whole pool that Flow draws from is assigned before the first scene reads it.
  for (int i = 0; i < flags; ++i) s += "&PARAMETER " + Flag(i) + " = 0\r\n";
  // k runs on through both loops: the first writes full scenes until the size is reached, the
  // second bare labels for the rest. Size is tested between scenes only, so the script ends
  // somewhat above `bytes`.
  int k = 0;
  while (s.size() < bytes && k < scenes - 1) Scene(s, r, k++, scenes, flags);
  // Every scene a jump may name exists, the last one included.
  for (; k < scenes; ++k) s += Scene(k) + ":\r\n";
  s += "&END\r\n";
  return c;
}

Corpus Corpus_Labels(int n, uint32_t seed) {
  Random r(seed);
  Corpus c;
  std::string &s = c.script;
  for (int i = 0; i < n; ++i) {
    // A forward jump to the label after this one, and one back to any earlier.
    s += "&GOTO " + Wide("L", i + 1) + "\r\n";
    // Each round adds 14 + 9 + 14 = 37 bytes while numbers keep to five digits. The backward jump
    // may also name the label just defined.
    s += Wide("L", i) + ":\r\n";
    s += "&GOTO " + Wide("L", r.Below(i + 1)) + "\r\n";
  }
  // The last round's forward jump names label n, so n rounds need n + 1 labels.
  s += Wide("L", n) + ":\r\n";
  return c;
}

Corpus Corpus_Macros(int n, uint32_t seed) {
  Random r(seed);
  Corpus c;
  // The operand stays within 100 to 999, three digits, so every definition has the same length; i
  // = 905 gives 105.
  for (int i = 0; i < n; ++i) c.macros += "MACRO " + Wide("m", i) + " = &WAIT " + Num(100 + i % 900) + "\r\n";
  // n uses drawn at random: one macro may come up several times and another not at all.
  for (int i = 0; i < n; ++i) c.script += "@" + Wide("m", r.Below(n)) + "\r\n";
  return c;
}

Corpus Corpus_Flags(int n, uint32_t seed) {
  Random r(seed);
  Corpus c;
  std::string &s = c.script;
  for (int i = 0; i < n; ++i) s += "&PARAMETER " + Flag(i) + " = " + Num(i % 7) + "\r\n";
  // Defined ahead of the tests, so every &CJUMP below goes backwards to a known label.
  s += "top:\r\n";
  for (int i = 0; i < n; ++i) {
    std::string a = Flag(r.Below(n)), b = Flag(r.Below(n));
    // Odd rounds write an &IF with an assignment, even ones a &CJUMP, starting with the &CJUMP.
    if (i % 2)
      s += "&IF " + a + " >= 3 THEN &PARAMETER " + b + " = " + b + " + " + a + "\r\n";
    else
      s += "&CJUMP (go,top," + a + "==1&&" + b + "<3)\r\n";
  }
  return c;
}

Corpus Corpus_PlainLines(int n, uint32_t seed) {
  Random r(seed);
  Corpus c;
  for (int i = 0; i < n; ++i) {
    c.script += Pick(r, P().narration) + "\r\n";
    // An empty line after every fourth: n = 10 gives two, and the last two lines stay without one.
    if (i % 4 == 3) c.script += "\r\n";
  }
  return c;
}
