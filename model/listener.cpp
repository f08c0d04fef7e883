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

Name ToName(const char *raw) {
  Name name;
  if (!raw) return name;
  size_t n = strlen(raw);
  name.raw.assign(raw, n);
  name.text = tool::Cp932ToUtf8(raw, n);
  return name;
}
}  // namespace

std::string Utf8(const std::string &cp932) { return tool::Cp932ToUtf8(cp932); }
std::string Utf8(const char *cp932) { return cp932 ? tool::Cp932ToUtf8(cp932, strlen(cp932)) : std::string(); }

std::vector<unsigned> FoldedCharacters(const std::string &raw) {
  std::vector<unsigned> out;
  ForEachFoldedCharacter(raw, [&](unsigned f) { out.push_back(f); });
  return out;
}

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
  if (i == n || from[i] == '\0') {
    out.resize(i);
    for (size_t k = 0; k < i; ++k) out[k] = ascii[static_cast<unsigned char>(from[k])];
    return out;
  }
  ForEachFoldedCharacter(raw, [&](unsigned f) {
    if (f > 0xFF) out += static_cast<char>(f >> 8);
    out += static_cast<char>(f & 0xFF);
  });
  return out;
}

void Listener::Diagnostic(const DiagnosticRecord &d) {
  model::Diagnostic m;
  // The closing count sums up the errors above it: a note, as the tool
  // has always shown it.
  bool error = d.severity == REPORT_ERROR && d.id != MSG_ERROR_COUNT_ID;
  m.severity = error ? Diagnostic::Error : Diagnostic::Note;
  m.file = d.span.file == REPORT_MACRO_FILE ? in_.macroFile : in_.script;
  m.pos = ToPos(d.span);
  m.messageId = d.id;
  m.message = Utf8(d.text);
  m.subject = d.subject ? d.subject : "";
  out_->diagnostics.push_back(std::move(m));
}

void Listener::LabelDefined(const char *name, ReportSpan at, int32_t codeOffset) {
  out_->index.labels.push_back({ToName(name), ToPos(at), codeOffset});
}

void Listener::LabelReferenced(const LabelRefReport &r) {
  LabelRef ref;
  ref.name = ToName(r.label);
  ref.pos = ToPos(r.at);
  ref.kind = static_cast<JumpKind>(r.kind);
  ref.recordOffset = r.recordOffset;
  ref.hasChoiceText = r.choiceText != nullptr;
  ref.choiceText = Utf8(r.choiceText);
  ref.hasCondition = r.condition != nullptr;
  ref.condition = Utf8(r.condition);
  out_->index.labelRefs.push_back(std::move(ref));
}

void Listener::ScriptReferenced(const ScriptRefReport &r) {
  ScriptRef ref;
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
  out_->index.scriptRefs.push_back(std::move(ref));
}

void Listener::MacroDefined(const char *name, const char *body, ReportSpan nameAt) {
  out_->index.macros.push_back({ToName(name), Utf8(body), nameAt.line, ToPos(nameAt)});
}

void Listener::MacroUsed(const char *name, ReportSpan at, const char *expansion) {
  out_->index.macroUses.push_back({ToName(name), ToPos(at), expansion != nullptr, Utf8(expansion)});
}

void Listener::FlagUsed(const char *name, ReportSpan at, ::FlagAccess access) {
  out_->index.flags.push_back({ToName(name), ToPos(at), static_cast<model::FlagAccess>(access)});
}

void Listener::TextLine(const TextReport &r) {
  model::TextLine t;
  t.pos = ToPos(r.at);
  t.hasSpeaker = r.speaker != nullptr;
  t.speaker = Utf8(r.speaker);
  t.speakerRaw = r.speaker ? r.speaker : "";
  t.speakerLength = r.speakerLength;
  t.hasVoice = r.voice != nullptr;
  t.voice = Utf8(r.voice);
  if (in_.textPieces) {
    t.pieces.reserve(static_cast<size_t>(std::max(0, r.pieceCount)));
    for (int i = 0; i < r.pieceCount; ++i) t.pieces.push_back(Utf8(r.pieces[i]));
  }
  t.page = r.page;
  t.readMark = r.readMark;
  t.codeOffset = r.codeOffset;
  out_->index.texts.push_back(std::move(t));
}

void Listener::AssetNamed(::AssetKind kind, const char *name, ReportSpan at) {
  out_->index.assets.push_back({static_cast<model::AssetKind>(kind), Utf8(name), ToPos(at)});
}

void Listener::TokenSeen(SeenKind kind, ReportSpan at) {
  out_->index.tokens.push_back({static_cast<TokenKind>(kind), ToPos(at)});
}

void Listener::PageEnded(int32_t line, int32_t readMark) { out_->index.pages.push_back({line, readMark}); }

void Listener::CommandSeen(int32_t command, ReportSpan nameAt) {
  const CommandInfo *info = FindCommand(command);
  out_->index.commands.push_back({command, info ? info->name : "", ToPos(nameAt)});
}

void Listener::LineCode(int32_t line, int32_t begin, int32_t end) {
  out_->index.lines.push_back({line, begin, end});
}

void Listener::Finish() {
  ScriptIndex &x = out_->index;
  NameTable defined(x.labels.size());
  auto nameOf = [&](int32_t i) { return x.labels[static_cast<size_t>(i)].name.raw.c_str(); };
  // A name defined twice is one label to the jumps: all its lines are used.
  std::vector<int32_t> first(x.labels.size());
  for (size_t i = 0; i < x.labels.size(); ++i)
    first[i] = defined.Insert(x.labels[i].name.raw.c_str(), static_cast<int32_t>(i), nameOf);
  for (LabelRef &r : x.labelRefs) {
    int32_t at = defined.Find(r.name.raw.c_str(), nameOf);
    r.resolved = at >= 0;
    if (r.resolved) x.labels[static_cast<size_t>(at)].used = true;
  }
  for (size_t i = 0; i < x.labels.size(); ++i) x.labels[i].used = x.labels[static_cast<size_t>(first[i])].used;
}

}  // namespace model
