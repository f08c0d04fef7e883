#include "model/story.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/opcodes.h"

namespace model {
namespace {

uint16_t Read16(const std::vector<uint8_t> &code, size_t at) {
  return at + 2 <= code.size() ? static_cast<uint16_t>(code[at] | code[at + 1] << 8) : 0;
}

// The speaker record of a line opens its code, after the block's opening
// records; its bracket flag says whether the compiler added 「 and 」.
bool SpeakerBrackets(const std::vector<uint8_t> &code, int32_t offset) {
  size_t at = static_cast<size_t>(offset);
  for (int i = 0; i < 3; ++i) {
    uint16_t op = Read16(code, at);
    if (op == OP_SPEAKER) return Read16(code, at + 4) != 0;
    if (op != OP_BLOCK_OPEN && op != OP_TEXT_BEGIN) return false;
    at += 4;
  }
  return false;
}

const std::string kOpen = "\xE3\x80\x8C", kClose = "\xE3\x80\x8D";  // 「 」 in UTF-8

std::string JoinedText(const TextLine &t, bool brackets) {
  std::vector<std::string> pieces = t.pieces;
  if (brackets && !pieces.empty()) {
    std::string &first = pieces.front();
    if (first.compare(0, kOpen.size(), kOpen) == 0) first.erase(0, kOpen.size());
    std::string &last = pieces.back();
    if (last.size() >= kClose.size() && last.compare(last.size() - kClose.size(), kClose.size(), kClose) == 0)
      last.erase(last.size() - kClose.size());
  }
  std::string out;
  for (const std::string &p : pieces) {
    if (p.empty()) continue;  // the lone closing bracket after an inline colour
    out += (out.empty() ? "" : " ") + p;
  }
  return out;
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
}  // namespace

std::string ShowPlayerNames(const std::string &utf8, const std::string &first, const std::string &second) {
  std::string out;
  for (char c : utf8) {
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
    // Only the first byte of the name chooses a player name.
    s.playerSpeaker = t.hasSpeaker && (t.speakerRaw[0] == '1' || t.speakerRaw[0] == '2');
    s.speaker = s.playerSpeaker ? std::string(t.speakerRaw[0] == '1' ? STORY_NAME1 : STORY_NAME2) : t.speaker;
    s.brackets = t.hasSpeaker && SpeakerBrackets(r.code, t.codeOffset);
    s.text = JoinedText(t, s.brackets);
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
  for (const LabelRef &ref : index.labelRefs) {
    if (!ref.hasChoiceText) continue;
    StoryChoice c;
    c.ref = &ref;
    c.scene = scenes.At(ref.pos.line);
    c.position = ++choiceCounts[c.scene];
    story.choices.push_back(c);
  }
  return story;
}

}  // namespace model
