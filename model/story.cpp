#include "model/story.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/disasm.h"
#include "core/opcodes.h"
#include "model/private.h"
#include "platform/cp932.h"
#include "tools/encoding.h"

namespace model {
namespace {

struct CodeRecord {
  int32_t offset;
  int op;
  std::vector<std::string> strings;  // raw, "" for none
  int brackets = 0;
};

// Every record of the code with its strings, in code order.
std::vector<CodeRecord> Records(const std::vector<uint8_t> &code) {
  std::vector<CodeRecord> out;
  char error[128];
  Disasm_Walk(
      code.data(), static_cast<int32_t>(code.size()),
      [](void *user, const DisasmRecord *r) {
        CodeRecord c{r->offset, r->info->code, {}, 0};
        for (int i = 0; i < r->info->stringCount; ++i) c.strings.push_back(r->strings[i] ? r->strings[i] : "");
        if (c.op == OP_SPEAKER) c.brackets = static_cast<int>(Disasm_FieldValue(r, 0));
        static_cast<std::vector<CodeRecord> *>(user)->push_back(std::move(c));
      },
      &out, error, sizeof error);
  return out;
}

const std::string kOpen = "\x81\x75", kClose = "\x81\x76";  // 「 」 in CP932

// The pieces of the text line whose code starts at offset, up to its end.
void ReadLineCode(const std::vector<CodeRecord> &records, int32_t offset, StoryLine *s) {
  auto it = std::lower_bound(records.begin(), records.end(), offset,
                             [](const CodeRecord &r, int32_t at) { return r.offset < at; });
  for (; it != records.end() && it->op != OP_LINE_END; ++it) {
    if (it->op == OP_SPEAKER) {
      s->brackets = it->brackets != 0;
      s->speakerRaw = it->strings[0];
    }
    if (it->op == OP_TEXT) s->piecesRaw.push_back(it->strings[0]);
  }
  std::vector<std::string> &pieces = s->piecesRaw;
  if (s->hasSpeaker && s->brackets && !pieces.empty()) {
    if (pieces.front().compare(0, 2, kOpen) == 0) pieces.front().erase(0, 2);
    std::string &last = pieces.back();
    if (last.size() >= 2 && last.compare(last.size() - 2, 2, kClose) == 0) last.erase(last.size() - 2);
  }
  pieces.erase(std::remove(pieces.begin(), pieces.end(), std::string()), pieces.end());
  for (const std::string &p : pieces) s->text += (s->text.empty() ? "" : " ") + Utf8(p);
}

// The label in effect at each line: the last one defined at or above it.
class Scenes {
 public:
  explicit Scenes(const ScriptIndex &index) {
    for (const LabelDef &l : index.labels) at_[l.pos.line] = l.name.text;
  }
  std::string At(int line) const {
    auto it = at_.upper_bound(line);
    return it == at_.begin() ? std::string() : std::prev(it)->second;
  }

 private:
  std::map<int, std::string> at_;
};

// A &VOICE line names the voice of the next text line, as long as no other
// command comes between (a command line drops the pending voice).
std::map<int, const Asset *> PendingVoices(const ScriptIndex &index) {
  std::set<int> textLines, commandLines;
  for (const TextLine &t : index.texts) textLines.insert(t.pos.line);
  for (const Command &c : index.commands) commandLines.insert(c.pos.line);
  std::map<int, const Asset *> out;
  for (const Asset &a : index.assets) {
    if (a.kind != AssetKind::Voice || textLines.count(a.pos.line)) continue;
    auto next = textLines.upper_bound(a.pos.line);
    if (next == textLines.end()) continue;
    auto between = commandLines.upper_bound(a.pos.line);
    if (between != commandLines.end() && *between < *next) continue;
    out[*next] = &a;
  }
  return out;
}

// The line of a code offset through the line map.
int LineOf(const ScriptIndex &index, int32_t offset) {
  for (const LineCode &l : index.lines)
    if (offset >= l.begin && offset < l.end) return l.line;
  return -1;
}

// Whether the compiled bytes raw stand in the source at `at`; *end is set
// behind them. A line feed stands for a break mark and the name
// placeholders for "$1" and "$2".
bool MatchAt(const std::string &line, size_t at, const std::string &raw, size_t *end) {
  size_t i = at;
  for (char c : raw) {
    if (c == '\n' || c == STORY_NAME1[0] || c == STORY_NAME2[0]) {
      if (i >= line.size() || line[i] != '$') return false;
      char next = i + 1 < line.size() ? line[i + 1] : '\0';
      bool ok = c == '\n' ? (next == 'e' || next == 'E') : next == (c == STORY_NAME1[0] ? '1' : '2');
      if (!ok) return false;
      i += 2;
    } else {
      if (i >= line.size() || line[i] != c) return false;
      ++i;
    }
  }
  *end = i;
  return true;
}

// The first place at or after from (on a character boundary) where raw
// stands; ok tells whether a place is acceptable.
template <typename Ok>
Span Find(const std::string &line, size_t from, const std::string &raw, Ok ok) {
  if (raw.empty()) return {};
  for (size_t i = 0; i < line.size(); i += std::max<size_t>(1, Cp932_CharLen(line.c_str() + i))) {
    size_t end = 0;
    if (i >= from && MatchAt(line, i, raw, &end) && ok(i, end))
      return {static_cast<int>(i), static_cast<int>(end)};
  }
  return {};
}
Span Find(const std::string &line, size_t from, const std::string &raw) {
  return Find(line, from, raw, [](size_t, size_t) { return true; });
}

size_t SkipSpaces(const std::string &line, size_t at) {
  while (at < line.size() && line[at] == ' ') ++at;
  return at;
}
}  // namespace

std::string ShowPlayerNames(const std::string &text, const std::string &first, const std::string &second) {
  std::string out;
  for (char c : text) {
    if (c == STORY_NAME1[0])
      out += first;
    else if (c == STORY_NAME2[0])
      out += second;
    else
      out += c;
  }
  return out;
}

Story ReadStory(const CompileResult &r) {
  const ScriptIndex &index = r.index;
  std::vector<CodeRecord> records = Records(r.code);
  Scenes scenes(index);
  std::map<int, const Asset *> pending = PendingVoices(index);
  std::map<std::string, int> counts;
  Story story;
  for (const TextLine &t : index.texts) {
    StoryLine s;
    s.line = &t;
    s.scene = scenes.At(t.pos.line);
    s.position = ++counts[s.scene];
    s.hasSpeaker = t.hasSpeaker;
    ReadLineCode(records, t.codeOffset, &s);
    // Only the first byte of the name as written chooses a player name.
    s.playerSpeaker = t.hasSpeaker && (t.speakerRaw[0] == '1' || t.speakerRaw[0] == '2');
    s.speaker = t.hasSpeaker ? Utf8(s.speakerRaw) : "";
    if (t.hasVoice) {
      s.voiced = true;
      s.voice = t.voice;
      s.voiceLine = t.pos.line;
    } else if (auto it = pending.find(t.pos.line); it != pending.end()) {
      s.voiced = true;
      s.voice = it->second->name;
      s.voiceLine = it->second->pos.line;
    }
    story.lines.push_back(std::move(s));
  }
  std::map<std::string, int> choiceCounts;
  for (const CodeRecord &c : records) {
    bool toScript = c.op == OP_JUMPTEXT || c.op == OP_CJUMPTEXT;
    if (!toScript && c.op != OP_JUMP && c.op != OP_CJUMP) continue;
    StoryChoice choice;
    choice.line = LineOf(index, c.offset);
    choice.scene = scenes.At(choice.line);
    choice.position = ++choiceCounts[choice.scene];
    choice.raw = c.strings[0];
    choice.text = Utf8(choice.raw);
    choice.record = c.offset;
    choice.toScript = toScript;
    story.choices.push_back(std::move(choice));
  }
  return story;
}

Span SpeakerSpan(const std::string &line, const StoryLine &l) {
  if (!l.hasSpeaker) return {};
  size_t at = SkipSpaces(line, 0);
  if (at >= line.size() || line[at] != '#') return {};
  ++at;
  if (!l.brackets) {
    if (at >= line.size() || line[at] != '0') return {};
    ++at;
  }
  // A player name's record holds the name, not what was written.
  if (l.playerSpeaker) return {};
  size_t end = 0;
  if (!MatchAt(line, at, l.speakerRaw, &end) || (end < line.size() && line[end] != ' ')) return {};
  return {static_cast<int>(at), static_cast<int>(end)};
}

Span TextSpan(const std::string &line, const StoryLine &l) {
  if (l.piecesRaw.empty()) return {};
  size_t from = 0;
  if (l.hasSpeaker) {
    // The text starts behind the speaker's token and its voice part.
    size_t at = SkipSpaces(line, 0);
    while (at < line.size() && line[at] != ' ') at += std::max<size_t>(1, Cp932_CharLen(line.c_str() + at));
    from = at;
    if (l.line->hasVoice) {
      Span voice = Find(line, from, "(" + tool::ToCp932(l.line->voice) + ")");
      if (!voice.found()) return {};
      from = static_cast<size_t>(voice.end);
    }
  }
  Span first = Find(line, from, l.piecesRaw.front());
  if (!first.found()) return {};
  Span last = first;
  for (size_t i = 1; i < l.piecesRaw.size(); ++i) {
    last = Find(line, static_cast<size_t>(last.end), l.piecesRaw[i]);
    if (!last.found()) return {};
  }
  return {first.begin, last.end};
}

std::vector<Span> ChoiceSpans(const std::string &line, const std::vector<const StoryChoice *> &choices) {
  // A choice's text is a whole argument of the list: behind "(" or ","
  // and before "," or ")", quotes allowed around it.
  auto argument = [&line](size_t begin, size_t end) {
    size_t b = begin, e = end;
    while (b > 0 && line[b - 1] == '"') --b;
    while (e < line.size() && line[e] == '"') ++e;
    return b > 0 && (line[b - 1] == '(' || line[b - 1] == ',') && e < line.size() &&
           (line[e] == ',' || line[e] == ')');
  };
  std::vector<Span> out;
  size_t from = 0;
  for (const StoryChoice *c : choices) {
    Span s = Find(line, from, c->raw, argument);
    out.push_back(s);
    if (s.found()) from = static_cast<size_t>(s.end);
  }
  return out;
}

}  // namespace model
