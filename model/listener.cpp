/*
 * Turns what the library reports during one compile into the diagnostics and index of a
 * CompileResult. Each callback appends to its list in the order of the calls, copying names and
 * texts so that nothing points into a report afterwards. The Collect settings act twice: Wants
 * turns them into a mask, and several callbacks test them again before storing. Finish must come
 * after the last label and jump, because it matches the two across the whole script.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "core/message_ids.h"
#include "model/hints.h"
#include "model/name_table.h"
#include "model/private.h"
#include "model/reference.h"
#include "platform/cp932.h"
#include "tools/encoding.h"

namespace model {
namespace {
Pos ToPos(const ReportSpan &s) { return {s.line, s.column, s.length}; }
}  // namespace

// Hands out bytes from the current block one string after another: 5 bytes from a fresh 65536-byte
// block take 6 with the NUL and leave 65530. An empty string takes no room, since a default Str
// points at a literal.
Str Strings::Keep(std::string_view s) {
  if (s.empty()) return Str();
  // Blocks of 64 KiB: a label a few bytes long then costs those bytes, and
  // the names of a script lie side by side, as the lookups after the compile
  // read them.
  const size_t block = 64 * 1024;
  // What is left of the old block is given up, not filled later. A string too long for a normal
  // block gets one of exactly its size, which leaves left_ at 0 and makes the next string start
  // another. Growth of blocks_ moves the pointers, not the characters, so earlier Strs stay valid.
  if (s.size() + 1 > left_) {
    size_t n = std::max(block, s.size() + 1);
    blocks_.emplace_back(new char[n]);
    at_ = blocks_.back().get();
    left_ = n;
  }
  char *kept = at_;
  memcpy(kept, s.data(), s.size());
  kept[s.size()] = '\0';
  at_ += s.size() + 1;
  left_ -= s.size() + 1;
  return Str(kept);
}

// Entries are made in place in their lists: a script reports hundreds of
// thousands of them, and building each apart and moving it in copies it
// again.
void Listener::SetName(Name *name, const char *raw) const {
  if (!raw) return;
  size_t n = strlen(raw);
  name->raw = strings_->Keep({raw, n});
  if (in_.collect.texts) name->text = strings_->Keep(tool::Cp932ToUtf8(raw, n));
}

// A null and a text left unconverted both leave *text empty, so callers record presence in a
// separate has flag.
void Listener::SetText(Str *text, const char *cp932) const {
  if (cp932 && in_.collect.texts) *text = strings_->Keep(tool::Cp932ToUtf8(cp932, strlen(cp932)));
}

std::string Utf8(const std::string &cp932) { return tool::Cp932ToUtf8(cp932); }
std::string Utf8(const char *cp932) { return cp932 ? tool::Cp932ToUtf8(cp932, strlen(cp932)) : std::string(); }

// One number a character, whether it took one byte or two, so that an edit distance counts a
// two-byte character as a single edit.
std::vector<unsigned> FoldedCharacters(const std::string &raw) {
  std::vector<unsigned> out;
  ForEachFoldedCharacter(raw, [&](unsigned f) { out.push_back(f); });
  return out;
}

// Both paths must give the same bytes for the same name, since results are compared with each
// other.
std::string FoldName(const std::string &raw) {
  // Most names are ASCII, folded a byte at a time from a table.
  static const std::array<char, 0x80> ascii = [] {
    std::array<char, 0x80> t{};
    for (unsigned c = 0; c < 0x80; ++c) t[c] = static_cast<char>(Cp932_FoldChar(c));
    return t;
  }();
  const char *from = raw.data();
  size_t n = raw.size(), i = 0;
  while (i < n && from[i] != '\0' && static_cast<unsigned char>(from[i]) < 0x80) ++i;
  std::string out;
  // The scan ended at the end or at a NUL, not at a byte of 0x80 or more, so the first i bytes are
  // the whole name and all ASCII.
  if (i == n || from[i] == '\0') {
    out.resize(i);
    for (size_t k = 0; k < i; ++k) out[k] = ascii[static_cast<unsigned char>(from[k])];
    return out;
  }
  ForEachFoldedCharacter(raw, [&](unsigned f) {
    // Two-byte characters go out high byte first, as CP932 stores them: 0x8281 appends 0x82, then
    // 0x81.
    if (f > 0xFF) out += static_cast<char>(f >> 8);
    out += static_cast<char>(f & 0xFF);
  });
  return out;
}

// Starts from everything and clears bits, so a kind of report without a setting here stays wanted.
// Text pieces need both textPieces and texts.
uint32_t Listener::Wants() const {
  const Collect &c = in_.collect;
  uint32_t wants = REPORT_WANTS_ALL;
  if (!c.narration) wants &= ~REPORT_WANTS_NARRATION;
  if (!(in_.textPieces && c.texts)) wants &= ~REPORT_WANTS_TEXT_PIECES;
  if (!c.expandedMacros) wants &= ~REPORT_WANTS_EXPANDED_MACROS;
  if (!c.tokens) wants &= ~REPORT_WANTS_TOKENS;
  if (!c.assets) wants &= ~REPORT_WANTS_ASSETS;
  if (!c.lines) wants &= ~REPORT_WANTS_LINES;
  if (!c.commandPlaces) wants &= ~REPORT_WANTS_COMMAND_PLACES;
  return wants;
}

void Listener::Diagnostic(const DiagnosticRecord &d) {
  model::Diagnostic m;
  // The closing count sums up the errors above it: a note, as the tool
  // has always shown it.
  bool error = d.severity == REPORT_ERROR && d.id != MSG_ERROR_COUNT_ID;
  // Any severity other than an error becomes a note; no Warning is made here.
  m.severity = error ? Diagnostic::Error : Diagnostic::Note;
  m.file = d.span.file == REPORT_MACRO_FILE ? in_.macroFile : in_.script;
  m.pos = ToPos(d.span);
  m.messageId = d.id;
  m.message = Utf8(d.text);
  m.subject = d.subject ? d.subject : "";
  out_->diagnostics.push_back(std::move(m));
}

void Listener::LabelDefined(const char *name, ReportSpan at, int32_t codeOffset) {
  LabelDef &l = out_->index.labels.emplace_back();
  SetName(&l.name, name);
  l.pos = ToPos(at);
  l.codeOffset = codeOffset;
}

void Listener::LabelReferenced(const LabelRefReport &r) {
  LabelRef &ref = out_->index.labelRefs.emplace_back();
  SetName(&ref.name, r.label);
  ref.pos = ToPos(r.at);
  // Cast by value: the library's enum and the model's must list their kinds in the same order. The
  // same holds for the other kinds cast in this class.
  ref.kind = static_cast<JumpKind>(r.kind);
  ref.recordOffset = r.recordOffset;
  // Presence comes from the pointer, so an empty choice text still counts as one.
  ref.hasChoiceText = r.choiceText != nullptr;
  // The checks read choice texts; they are few.
  if (r.choiceText) ref.choiceText = strings_->Keep(Utf8(r.choiceText));
  ref.hasCondition = r.condition != nullptr;
  SetText(&ref.condition, r.condition);
}

void Listener::ScriptReferenced(const ScriptRefReport &r) {
  ScriptRef &ref = out_->index.scriptRefs.emplace_back();
  // These entries own std::strings, so they bypass the store and are converted even with
  // Collect::texts off.
  ref.script = Utf8(r.script);
  ref.hasLabel = r.label != nullptr;
  ref.label = Utf8(r.label);
  ref.pos = ToPos(r.at);
  ref.labelPos = ToPos(r.labelAt);
  ref.kind = static_cast<model::ScriptRefKind>(r.kind);
  ref.hasChoiceText = r.choiceText != nullptr;
  ref.choiceText = Utf8(r.choiceText);
  ref.hasCondition = r.condition != nullptr;
  ref.condition = Utf8(r.condition);
}

void Listener::MacroDefined(const char *name, const char *body, ReportSpan nameAt) {
  MacroDef &m = out_->index.macros.emplace_back();
  SetName(&m.name, name);
  SetText(&m.body, body);
  m.macroLine = nameAt.line;
  m.pos = ToPos(nameAt);
}

void Listener::MacroUsed(const char *name, ReportSpan at, const char *expansion) {
  // A null expansion marks an "@" reference left in the text; those are kept whatever the setting.
  if (expansion && !in_.collect.expandedMacros) return;
  MacroUse &u = out_->index.macroUses.emplace_back();
  SetName(&u.name, name);
  u.pos = ToPos(at);
  u.expanded = expansion != nullptr;
  SetText(&u.expansion, expansion);
}

void Listener::FlagUsed(const char *name, ReportSpan at, ::FlagAccess access) {
  FlagUse &f = out_->index.flags.emplace_back();
  SetName(&f.name, name);
  f.pos = ToPos(at);
  f.access = static_cast<model::FlagAccess>(access);
}

void Listener::TextLine(const TextReport &r) {
  // With narration off, a line without a speaker is dropped whole, even if it has a voice.
  if (!r.speaker && !in_.collect.narration) return;
  model::TextLine &t = out_->index.texts.emplace_back();
  t.pos = ToPos(r.at);
  t.hasSpeaker = r.speaker != nullptr;
  SetText(&t.speaker, r.speaker);
  if (r.speaker) t.speakerRaw = strings_->Keep(r.speaker);
  t.speakerLength = r.speakerLength;
  t.hasVoice = r.voice != nullptr;
  SetText(&t.voice, r.voice);
  if (in_.textPieces && in_.collect.texts) {
    // A negative count, cast to size_t, would ask for an enormous reservation; max turns it into
    // 0.
    t.pieces.reserve(static_cast<size_t>(std::max(0, r.pieceCount)));
    for (int i = 0; i < r.pieceCount; ++i) t.pieces.push_back(Utf8(r.pieces[i]));
  }
  t.page = r.page;
  t.readMark = r.readMark;
  t.codeOffset = r.codeOffset;
}

void Listener::AssetNamed(::AssetKind kind, const char *name, ReportSpan at) {
  if (in_.collect.assets) out_->index.assets.push_back({static_cast<model::AssetKind>(kind), Utf8(name), ToPos(at)});
}

void Listener::TokenSeen(SeenKind kind, ReportSpan at) {
  if (in_.collect.tokens) out_->index.tokens.push_back({static_cast<TokenKind>(kind), ToPos(at)});
}

void Listener::PageEnded(int32_t line, int32_t readMark) {
  // Pages have no setting of their own and go with the lines.
  if (in_.collect.lines) out_->index.pages.push_back({line, readMark});
}

void Listener::CommandSeen(int32_t command, ReportSpan nameAt) {
  Command &c = out_->index.commands.emplace_back();
  c.command = command;
  c.pos = ToPos(nameAt);
}

void Listener::LineCode(int32_t line, int32_t begin, int32_t end) {
  if (in_.collect.lines) out_->index.lines.push_back({line, begin, end});
}

// Sets resolved on jumps and used on labels. With labels "A", "b", "a", first becomes {0, 1, 0}; a
// jump to "a" finds entry 0 and marks used[0], so both spellings of that label count as used and
// "b" does not.
void Listener::Finish() {
  ScriptIndex &x = out_->index;
  // Sized for all labels, so the table does not grow during the inserts and the slots prefetched
  // for a batch stay the right ones.
  NameTable defined(x.labels.size());
  auto nameOf = [&](int32_t i) { return x.labels[static_cast<size_t>(i)].name.raw.c_str(); };
  auto labelName = [&](size_t i) { return x.labels[i].name.raw.c_str(); };
  auto refName = [&](size_t i) { return x.labelRefs[i].name.raw.c_str(); };
  // A name defined twice is one label to the jumps: all its lines are used.
  std::vector<int32_t> first(x.labels.size());
  InBatches(defined, x.labels.size(), labelName, [&](size_t i, uint32_t hash) {
    first[i] = defined.Insert(labelName(i), hash, static_cast<int32_t>(i), nameOf);
  });
  // Marked here rather than in the labels, a byte a label: the labels are
  // reached in no order, and this stays in the cache.
  std::vector<uint8_t> used(x.labels.size());
  // Needs every label inserted first, as a jump may name one defined further down.
  InBatches(defined, x.labelRefs.size(), refName, [&](size_t i, uint32_t hash) {
    int32_t at = defined.Find(refName(i), hash, nameOf);
    x.labelRefs[i].resolved = at >= 0;
    if (at >= 0) used[static_cast<size_t>(at)] = 1;
  });
  // Each label reads the mark of the first one with its name, the only one Find returns.
  for (size_t i = 0; i < x.labels.size(); ++i) x.labels[i].used = used[static_cast<size_t>(first[i])];
}

}  // namespace model
