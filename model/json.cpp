// The JSON form of an index. Field names and value spellings are a promise
// to editor plugins and CI scripts: change them only with the version.
#include <nlohmann/json.hpp>

#include "model.h"

namespace model {

// The extern declaration in model.h gives this const external linkage; without it, a const at
// namespace scope would be private to this translation unit.
const int INDEX_SCHEMA_VERSION = 1;

// The enumerator's value indexes the array directly, so the names must stand in the order of
// JumpKind: IfThen is 1 and gives "if". The value must be one of the enumerators.
const char *ToString(JumpKind kind) {
  static const char *const names[] = {"goto", "if", "jump", "cjump"};
  return names[static_cast<int>(kind)];
}
const char *ToString(ScriptRefKind kind) {
  static const char *const names[] = {"gototext", "jumptext", "cjumptext"};
  return names[static_cast<int>(kind)];
}
const char *ToString(FlagAccess access) {
  static const char *const names[] = {"registered", "read", "written"};
  return names[static_cast<int>(access)];
}
const char *ToString(TokenKind kind) {
  static const char *const names[] = {"speaker", "voice", "break", "colour", "comment"};
  return names[static_cast<int>(kind)];
}
// Eleven names for eleven enumerators: SoundEffect is 4 and gives "sound-effect", Other is 10 and
// gives "other". A kind added in the middle needs its name at the same place here.
const char *ToString(AssetKind kind) {
  static const char *const names[] = {"picture", "background", "face",   "sound", "sound-effect", "voice",
                                      "music",   "window",     "object", "table", "other"};
  return names[static_cast<int>(kind)];
}

namespace {
using nlohmann::ordered_json;

// Values go out unchanged, so lines and columns stay zero-based and a whole-line place keeps its
// column of -1. A list made up of string-keyed pairs becomes an object, not an array.
ordered_json At(const Pos &p) { return {{"line", p.line}, {"column", p.column}, {"length", p.length}}; }

template <typename T, typename F>
ordered_json Each(const std::vector<T> &items, F one) {
  // Starts as an array because a default-made value is null: an empty list would otherwise come
  // out as null instead of [].
  ordered_json out = ordered_json::array();
  for (const T &item : items) out.push_back(one(item));
  return out;
}

// The flag decides, not the text: a label reference's condition that was seen but not converted,
// as with Collect::texts off, comes out as "" and not as null.
ordered_json OrNull(bool has, const std::string &s) { return has ? ordered_json(s) : ordered_json(nullptr); }
}  // namespace

// ordered_json keeps members in the order they are added, so the order of these statements is the
// order of the output. Names go out in their UTF-8 form only; an index made with Collect::texts
// off therefore has "" for the names of labels, macros and flags.
nlohmann::ordered_json ToJson(const ScriptIndex &x) {
  ordered_json j;
  j["version"] = INDEX_SCHEMA_VERSION;
  j["script"] = x.script;
  j["macroFile"] = x.macroFile.empty() ? ordered_json(nullptr) : ordered_json(x.macroFile);
  j["labels"] = Each(x.labels, [](const LabelDef &l) {
    return ordered_json{{"name", l.name.text}, {"at", At(l.pos)}, {"codeOffset", l.codeOffset}};
  });
  j["labelRefs"] = Each(x.labelRefs, [](const LabelRef &r) {
    return ordered_json{{"name", r.name.text},
                        {"at", At(r.pos)},
                        {"kind", ToString(r.kind)},
                        {"recordOffset", r.recordOffset},
                        {"choiceText", OrNull(r.hasChoiceText, r.choiceText)},
                        {"condition", OrNull(r.hasCondition, r.condition)},
                        {"resolved", r.resolved}};
  });
  // The listener fills labelPos whether or not a label was given, so hasLabel has to choose
  // between a place and null for "labelAt".
  j["scriptRefs"] = Each(x.scriptRefs, [](const ScriptRef &r) {
    return ordered_json{{"script", r.script},
                        {"label", OrNull(r.hasLabel, r.label)},
                        {"at", At(r.pos)},
                        {"labelAt", r.hasLabel ? At(r.labelPos) : ordered_json(nullptr)},
                        {"kind", ToString(r.kind)},
                        {"choiceText", OrNull(r.hasChoiceText, r.choiceText)},
                        {"condition", OrNull(r.hasCondition, r.condition)}};
  });
  j["macros"] = Each(x.macros, [](const MacroDef &m) {
    return ordered_json{{"name", m.name.text}, {"body", m.body}, {"macroLine", m.macroLine}, {"at", At(m.pos)}};
  });
  j["macroUses"] = Each(x.macroUses, [](const MacroUse &m) {
    return ordered_json{{"name", m.name.text},
                        {"at", At(m.pos)},
                        {"expanded", m.expanded},
                        {"expansion", OrNull(m.expanded, m.expansion)}};
  });
  j["flags"] = Each(x.flags, [](const FlagUse &f) {
    return ordered_json{{"name", f.name.text}, {"at", At(f.pos)}, {"access", ToString(f.access)}};
  });
  j["texts"] = Each(x.texts, [](const TextLine &t) {
    return ordered_json{{"at", At(t.pos)},
                        {"speaker", OrNull(t.hasSpeaker, t.speaker)},
                        {"voice", OrNull(t.hasVoice, t.voice)},
                        {"pieces", t.pieces},
                        {"page", t.page},
                        {"readMark", t.readMark},
                        {"codeOffset", t.codeOffset}};
  });
  j["assets"] = Each(x.assets, [](const Asset &a) {
    return ordered_json{{"kind", ToString(a.kind)}, {"name", a.name}, {"at", At(a.pos)}};
  });
  // An entry holds only the command's number and place; name() fetches the spelling from the table
  // for each one.
  j["commands"] = Each(x.commands, [](const Command &c) {
    return ordered_json{{"command", c.command}, {"name", c.name()}, {"at", At(c.pos)}};
  });
  j["pages"] = Each(x.pages, [](const PageEnd &p) {
    return ordered_json{{"line", p.line}, {"readMark", p.readMark}};
  });
  j["lines"] = Each(x.lines, [](const LineCode &l) {
    return ordered_json{{"line", l.line}, {"begin", l.begin}, {"end", l.end}};
  });
  j["tokens"] = Each(x.tokens, [](const TokenSeen &t) {
    return ordered_json{{"kind", ToString(t.kind)}, {"at", At(t.pos)}};
  });
  return j;
}

}  // namespace model
