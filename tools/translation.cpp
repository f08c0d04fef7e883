/*
 * Puts translated strings into a script and proves that nothing else about it changed. TextEntries
 * compiles the list of strings with their byte spans in the plain CP932 lines, and KeyOf joins
 * each one to a catalog entry. ApplyTranslation compiles the original, vets each translation with
 * Refusal, splices the accepted bytes into the lines, compiles again and lets FirstDifference
 * compare the two results. Entries, substitutions and catalog are tied together by pointers, so
 * the vectors holding them must stay as they are once the pointers are taken. The caller's text is
 * overwritten only after the second compile has passed.
 */
#include "translation.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "compile.h"
#include "encoding.h"
#include "i18n.h"
#include "model/private.h"
#include "tool.h"

namespace tool {
namespace {

// Newlines separate lines rather than end them: "a\n" gives "a" and "", and an empty text gives
// one empty line. Carriage returns stay in the lines. JoinLines therefore restores the text byte
// for byte.
std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (true) {
    size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string> &lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// A line without its carriage return, as the spans count it.
std::string Content(const std::vector<std::string> &lines, int line) {
  // A line number outside the text yields an empty line instead of an out-of-range read.
  if (line < 0 || static_cast<size_t>(line) >= lines.size()) return "";
  std::string s = lines[static_cast<size_t>(line)];
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

// The written form of compiled text: break marks and name references as
// the writer types them.
std::string Written(const std::string &utf8) {
  // Going byte by byte is sound in UTF-8, because a newline byte never occurs inside a longer
  // sequence. A text of "a", newline, "b" comes out as "a$eb".
  std::string out;
  for (char c : model::ShowPlayerNames(utf8, "$1", "$2")) out += c == '\n' ? std::string("$e") : std::string(1, c);
  return out;
}

// The span counts CP932 bytes, end exclusive, so the cut is made before the conversion to UTF-8.
// Callers must check found() first.
std::string Slice(const std::string &line, model::Span s) {
  return model::Utf8(line.substr(static_cast<size_t>(s.begin), static_cast<size_t>(s.end - s.begin)));
}

std::string Base(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

// A string is taken from the script line itself when its span is found, and otherwise rebuilt from
// the compiled text. The second kind can still be listed and looked up, but ApplyTranslation will
// not replace it.
std::vector<TextEntry> TextEntries(const std::string &script, const std::string &plain, const model::Story &story) {
  std::vector<std::string> lines = SplitLines(plain);
  std::vector<TextEntry> out;
  for (const model::StoryLine &l : story.lines) {
    int n = l.line->pos.line;
    std::string line = Content(lines, n);
    std::string id = script + ":" + l.scene + ":" + std::to_string(l.position);
    std::string speaker = Written(l.speaker);
    // A player's name gets no entry of its own, yet it still serves as the context of the text
    // line below.
    if (l.hasSpeaker && !l.playerSpeaker) {
      model::Span s = model::SpeakerSpan(line, l);
      // The name as the script spells it also replaces the context, so the text entry's context
      // equals the source of its speaker entry.
      if (s.found()) speaker = Slice(line, s);
      out.push_back({EntryKind::Speaker, true, "speaker name", speaker, id + ":speaker", n, s});
    }
    // A line may name a speaker and have no text; it then adds the speaker entry alone.
    if (l.piecesRaw.empty()) continue;
    model::Span s = model::TextSpan(line, l);
    out.push_back({EntryKind::Text, l.hasSpeaker, speaker, s.found() ? Slice(line, s) : Written(l.text), id, n, s});
  }
  // ChoiceSpans takes all choices of a line at once and its result is read in parallel with them,
  // so they are grouped by line first.
  std::map<int, std::vector<const model::StoryChoice *>> byLine;
  for (const model::StoryChoice &c : story.choices) byLine[c.line].push_back(&c);
  for (const auto &[n, choices] : byLine) {
    std::string line = Content(lines, n);
    std::vector<model::Span> spans = model::ChoiceSpans(line, choices);
    for (size_t i = 0; i < choices.size(); ++i) {
      const model::StoryChoice &c = *choices[i];
      // The skip comes after ChoiceSpans has seen the full list, so i still pairs each remaining
      // choice with its own span.
      if (c.raw.empty()) continue;  // nothing to translate
      std::string id = script + ":" + c.scene + ":choice" + std::to_string(c.position);
      out.push_back({EntryKind::Choice, true, "choice", spans[i].found() ? Slice(line, spans[i]) : Written(c.text), id,
                     n, spans[i]});
    }
  }
  // Puts the choices, which were added last, among the text in script order. Entries equal in line
  // and start keep the order they were added in, so a speaker stays ahead of its text.
  std::stable_sort(out.begin(), out.end(), [](const TextEntry &a, const TextEntry &b) {
    return a.line != b.line ? a.line < b.line : a.span.begin < b.span.begin;
  });
  return out;
}

// The "\x04" keeps "no context" apart from an empty context, which gettext treats as different
// keys. LoadCatalog and ReportProgress build the same pair by hand, so all three must change
// together.
std::pair<std::string, std::string> KeyOf(const TextEntry &e) {
  return {e.hasContext ? e.context : std::string("\x04"), e.source};
}

// The result points into entries and is good only while that vector is left alone.
const PoEntry *Catalog::Find(const TextEntry &e) const {
  auto it = byKey.find(KeyOf(e));
  if (it == byKey.end()) return nullptr;
  const PoEntry &p = entries[it->second];
  return p.str.empty() || p.fuzzy ? nullptr : &p;
}

bool LoadCatalog(const std::string &file, Catalog *out) {
  std::string text, error;
  if (!ReadFile(file, &text)) return FileError("cannot read translation", file), false;
  out->file = file;
  if (!ReadPo(text, &out->entries, &error)) {
    fprintf(stderr, "%s:%s\n", file.c_str(), error.c_str());
    return false;
  }
  for (size_t i = 0; i < out->entries.size(); ++i) {
    const PoEntry &p = out->entries[i];
    // emplace keeps the first of two entries with the same key; a later duplicate stays in entries
    // but Find never reaches it.
    out->byKey.emplace(std::make_pair(p.hasContext ? p.context : std::string("\x04"), p.id), i);
  }
  return true;
}

namespace {

// Why a translation cannot stand where the entry is, or "" when it can; its
// CP932 bytes go to *raw.
std::string Refusal(const TextEntry &e, const std::string &utf8, std::string *raw) {
  // Spaces at both ends are dropped before the checks and from the resulting bytes: for "  Hi " b
  // is 2 and end is 3, which leaves "Hi". A string of spaces alone becomes empty.
  size_t b = utf8.find_first_not_of(' '), end = utf8.find_last_not_of(' ');
  std::string t = b == std::string::npos ? "" : utf8.substr(b, end - b + 1);
  for (size_t i = 0; i < t.size(); ++i) {
    // Without the cast, a platform with signed char would see the bytes of non-ASCII characters as
    // negative, and the test against 0x20 would refuse them as control characters.
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == '\n') return tr("holds a line break (write $e for a break in the text)");
    if (c < 0x20 || c == 0x7F) return tr("holds a control character");
    if (c == ';') return tr("holds \";\", which would start a comment and cut the line");
    if (c == '@') return tr("holds \"@\", which would be read as a macro");
    // The length test comes first, so a "$" at the very end is refused without reading past it.
    // "$12" passes, as $1 followed by a plain 2.
    if (c == '$' && (i + 1 >= t.size() || std::string("12eE").find(t[i + 1]) == std::string::npos))
      return tr("holds a \"$\" that is not $1, $2 or $e (it would start a character command)");
  }
  if (e.kind == EntryKind::Speaker) {
    if (t.find_first_of(" (") != std::string::npos) return tr("a speaker name cannot hold a space or \"(\"");
    if (!t.empty() && t[0] >= '0' && t[0] <= '2')
      return tr("a speaker name beginning with 0, 1 or 2 would switch the brackets off or name a player");
  }
  if (e.kind == EntryKind::Choice && t.find_first_of(" ,)\"") != std::string::npos)
    return tr("a choice text cannot hold a space, \",\", \")\" or a quote: they end it in the jump list");
  // Converts one character at a time so that the message can quote the one that fails. The minimum
  // of 1 keeps the loop moving if the sequence length comes back as 0.
  for (size_t i = 0; i < t.size();) {
    size_t n = std::max<size_t>(1, Utf8SequenceLength(t, i));
    if (ToCp932(t.substr(i, n)).empty()) return tr("has no Shift_JIS (CP932) form for \"{1}\"", t.substr(i, n));
    i += n;
  }
  *raw = ToCp932(t);
  return "";
}

// Owns only raw, the trimmed and converted bytes; entry points into ApplyTranslation's list and po
// into the cached catalog.
struct Substitution {
  const TextEntry *entry;
  const PoEntry *po;
  std::string raw;  // CP932
};

// The line is zero-based, and -1 is passed for a message about the script as a whole.
model::Diagnostic At(const std::string &file, int line, model::Diagnostic::Severity severity,
                     const std::string &message) {
  model::Diagnostic d;
  d.severity = severity;
  d.file = file;
  d.pos = {line, -1, 0};
  d.message = message;
  return d;
}

std::string Named(const TextEntry &e, const Catalog &c, const PoEntry *p) {
  return tr("the translation of \"{1}\" ({2}:{3})", e.source, c.file, p->line);
}

// The first line whose compile differs from what the substitutions should
// give, or -1. Labels, jumps, commands, speakers and voices must be as
// before; each text, name and choice the translation or the original.
int FirstDifference(const model::CompileResult &before, const model::CompileResult &after,
                    const std::vector<std::string> &newLines, const std::vector<TextEntry> &entries,
                    const std::map<const TextEntry *, const Substitution *> &subs) {
  const model::ScriptIndex &a = before.index, &b = after.index;
  // Equal counts let the loops below index b with a's positions. When they differ no single line
  // can be blamed, and the 0 returned makes ApplyTranslation name every substitution.
  if (a.labels.size() != b.labels.size() || a.labelRefs.size() != b.labelRefs.size() ||
      a.scriptRefs.size() != b.scriptRefs.size() || a.commands.size() != b.commands.size() ||
      a.texts.size() != b.texts.size())
    return 0;
  // The checks run kind by kind, so the line returned is the first within the first kind that
  // differs, not always the lowest in the script.
  for (size_t i = 0; i < a.labels.size(); ++i)
    if (a.labels[i].name.raw != b.labels[i].name.raw) return a.labels[i].pos.line;
  for (size_t i = 0; i < a.labelRefs.size(); ++i)
    if (a.labelRefs[i].name.raw != b.labelRefs[i].name.raw || a.labelRefs[i].kind != b.labelRefs[i].kind)
      return a.labelRefs[i].pos.line;
  for (size_t i = 0; i < a.scriptRefs.size(); ++i)
    if (a.scriptRefs[i].script != b.scriptRefs[i].script || a.scriptRefs[i].label != b.scriptRefs[i].label)
      return a.scriptRefs[i].pos.line;
  for (size_t i = 0; i < a.commands.size(); ++i)
    if (a.commands[i].command != b.commands[i].command) return a.commands[i].pos.line;
  model::Story sb = model::ReadStory(after);
  model::Story sa = model::ReadStory(before);
  std::map<int, std::vector<const TextEntry *>> byLine;
  for (const TextEntry &e : entries) byLine[e.line].push_back(&e);
  // Gives the bytes that the nth entry of a kind on a line should now have: its substitution, or
  // the original. The counter moves only on entries of the right kind, so asking for text 0 on a
  // line with a speaker and a text passes over the speaker uncounted.
  auto expected = [&](int line, EntryKind kind, size_t nth, const std::string &original) -> std::string {
    size_t seen = 0;
    for (const TextEntry *e : byLine[line]) {
      if (e->kind != kind || seen++ != nth) continue;
      auto it = subs.find(e);
      return it == subs.end() ? original : it->second->raw;
    }
    return original;
  };
  for (size_t i = 0; i < sa.lines.size(); ++i) {
    const model::StoryLine &x = sa.lines[i], &y = sb.lines[i];
    int line = x.line->pos.line;
    if (x.line->pos.line != y.line->pos.line || x.hasSpeaker != y.hasSpeaker || x.brackets != y.brackets ||
        x.playerSpeaker != y.playerSpeaker || x.voice != y.voice || x.voiced != y.voiced)
      return line;
    if (x.hasSpeaker && !x.playerSpeaker && y.speakerRaw != expected(line, EntryKind::Speaker, 0, x.speakerRaw))
      return line;
    if (x.piecesRaw.empty() != y.piecesRaw.empty()) return line;
    if (x.piecesRaw.empty()) continue;
    std::string newLine = Content(newLines, line);
    // A translated text is checked as written in the new line, since compiling parts it into
    // pieces at spaces and the pieces would not equal the substituted bytes.
    model::Span s = model::TextSpan(newLine, y);
    std::string now = s.found() ? newLine.substr(static_cast<size_t>(s.begin), static_cast<size_t>(s.end - s.begin))
                                : std::string();
    // The empty original marks a text that was not substituted; its compiled pieces must then be
    // unchanged. If the span is not found in a substituted line, now is empty and the line counts
    // as different.
    std::string want = expected(line, EntryKind::Text, 0, "");
    if (want.empty() ? x.piecesRaw != y.piecesRaw : now != want) return line;
  }
  if (sa.choices.size() != sb.choices.size()) return 0;
  std::map<int, size_t> nth;
  for (size_t i = 0; i < sa.choices.size(); ++i) {
    const model::StoryChoice &x = sa.choices[i], &y = sb.choices[i];
    if (x.line != y.line || x.toScript != y.toScript) return x.line;
    if (y.raw != expected(x.line, EntryKind::Choice, nth[x.line]++, x.raw)) return x.line;
  }
  return -1;
}

// Catalogs are read once a process: a build compiles many scripts with one.
const Catalog *CachedCatalog(const std::string &file) {
  // Map elements do not move when others are added, so the pointers handed out last as long as the
  // process. A failed load is not stored, and the next call tries the file again.
  static std::map<std::string, Catalog> cache;
  auto it = cache.find(file);
  if (it != cache.end()) return &it->second;
  Catalog c;
  if (!LoadCatalog(file, &c)) return nullptr;
  return &cache.emplace(file, std::move(c)).first->second;
}

void ReportProgress(const CompileOptions &o, const Catalog &catalog, const std::vector<TextEntry> &entries,
                    const std::vector<const TextEntry *> &untranslated, Reporter *report) {
  // A build shows the count only: a game being translated has many.
  for (const TextEntry *e : o.quiet ? std::vector<const TextEntry *>() : untranslated)
    report->Add(At(o.script, e->line, model::Diagnostic::Note, tr("untranslated: \"{1}\"", e->source)));
  // Entries of this script that the catalog has and the script no longer.
  std::set<std::pair<std::string, std::string>> used;
  for (const TextEntry &e : entries) used.insert(KeyOf(e));
  for (const PoEntry &p : catalog.entries) {
    // An entry belongs to this script if one of its references does. "x/a.sc:12" is cut at its
    // last colon and then to "a.sc", so folders play no part in the match.
    bool ours = std::any_of(p.references.begin(), p.references.end(), [&](const std::string &r) {
      return Base(r.substr(0, r.find_last_of(':'))) == Base(o.script);
    });
    // The catalog's line numbers count from 1 and At takes them from 0, hence the p.line - 1.
    if (ours && !used.count({p.hasContext ? p.context : std::string("\x04"), p.id}))
      report->Add(At(catalog.file, p.line - 1, model::Diagnostic::Note,
                     tr("obsolete: \"{1}\" is no longer in {2}", p.id, o.script)));
  }
  report->Add(At(o.script, -1, model::Diagnostic::Note,
                 tr("translated {1} of {2} strings from {3}", entries.size() - untranslated.size(), entries.size(),
                    catalog.file)));
}
}  // namespace

// On every return before the end, *served and *plain are as they came in, including the EXIT_CLEAN
// for an original that does not compile.
int ApplyTranslation(const CompileOptions &o, const std::string &raw, const model::CompileInput &in,
                     std::string *served, std::string *plain, Reporter *report) {
  const Catalog *catalog = CachedCatalog(o.translation);
  if (!catalog) return EXIT_USAGE;
  // The size test guards the look at the second-to-last byte. A shorter .scz script is handled as
  // plain text.
  bool scrambled = HasExtension(o.script, ".scz") && raw.size() >= 3;
  if (scrambled && raw[raw.size() - 2] != '\0') {
    report->Add(At(o.script, -1, model::Diagnostic::Error,
                   tr("a scrambled script without the NUL trailer cannot be translated; unscramble it first")));
    return EXIT_FAULT;
  }
  // Both compiles use this one copy with the same placeholder names, so the text is the only input
  // that differs between them.
  model::CompileInput story = in;
  story.text = *served;
  story.name1 = model::STORY_NAME1;
  story.name2 = model::STORY_NAME2;
  model::CompileResult before = model::Compile(story);
  if (!before.ok) return EXIT_CLEAN;  // the compile itself shows why
  std::vector<TextEntry> entries = TextEntries(o.script, *plain, model::ReadStory(before));

  std::vector<Substitution> subs;
  std::vector<const TextEntry *> untranslated;
  bool refused = false;
  // The loop goes on after a refusal, so one run reports every bad translation before the status
  // is returned.
  for (const TextEntry &e : entries) {
    const PoEntry *p = catalog->Find(e);
    if (!p) {
      untranslated.push_back(&e);
      continue;
    }
    std::string bytes, why;
    // Only a warning: the original text stays in place and the other translations still go in.
    if (!e.span.found()) {
      report->Add(At(o.script, e.line, model::Diagnostic::Warning,
                     tr("{1} cannot be put in place: the text comes out of a macro", Named(e, *catalog, p))));
      continue;
    }
    why = Refusal(e, p->str, &bytes);
    if (!why.empty()) {
      // TRANSLATORS: the translation named, then why it cannot stand in the script.
      report->Add(At(o.script, e.line, model::Diagnostic::Error, tr("{1} {2}", Named(e, *catalog, p), why)));
      refused = true;
      continue;
    }
    subs.push_back({&e, p, bytes});
  }
  if (refused) return EXIT_FAULT;

  // Each line's replacements from its end, so earlier spans stay valid.
  std::vector<std::string> lines = SplitLines(*plain);
  std::vector<const Substitution *> order;
  for (const Substitution &s : subs) order.push_back(&s);
  // With spans 2 to 5 and 10 to 14 on one line, the later goes first. Replacing 2 to 5 with a
  // longer string first would move the other text away from offset 10.
  std::sort(order.begin(), order.end(), [](const Substitution *a, const Substitution *b) {
    return a->entry->line != b->entry->line ? a->entry->line < b->entry->line
                                            : a->entry->span.begin > b->entry->span.begin;
  });
  for (const Substitution *s : order) {
    std::string &line = lines[static_cast<size_t>(s->entry->line)];
    // Spans were measured without the carriage return, so one at the end of the line survives the
    // replacement.
    line.replace(static_cast<size_t>(s->entry->span.begin),
                 static_cast<size_t>(s->entry->span.end - s->entry->span.begin), s->raw);
  }
  std::string translated = JoinLines(lines);
  // The last byte of the original file goes back into Scramble, so the new form is made with the
  // same value.
  std::string form = scrambled ? Scramble(translated, static_cast<unsigned char>(raw.back())) : translated;

  // The translated script must compile to the same story with the new
  // strings in it; anything else is refused rather than compiled.
  story.text = form;
  model::CompileResult after = model::Compile(story);
  // Keyed by address: FirstDifference must be given this same entries vector, as a copy would
  // match no substitution.
  std::map<const TextEntry *, const Substitution *> byEntry;
  for (const Substitution &s : subs) byEntry[s.entry] = &s;
  std::set<int> suspects;
  bool all = false;
  if (!after.ok) {
    // When the new script fails to compile, the lines of its errors are the suspects, and
    // substitutions on those lines are named.
    for (const model::Diagnostic &d : after.diagnostics)
      if (d.severity == model::Diagnostic::Error) suspects.insert(d.pos.line);
  } else {
    int bad = FirstDifference(before, after, lines, entries, byEntry);
    if (bad >= 0) suspects.insert(bad);
    all = bad == 0;
  }
  if (!suspects.empty()) {
    bool named = false;
    for (const Substitution &s : subs) {
      if (!all && !suspects.count(s.entry->line)) continue;
      report->Add(At(o.script, s.entry->line, model::Diagnostic::Error,
                     tr("{1} changes what the line compiles to", Named(*s.entry, *catalog, s.po))));
      named = true;
    }
    // No substitution stands on a suspect line, so the message goes to the lowest one, the set
    // being ordered.
    if (!named)
      report->Add(At(o.script, *suspects.begin(), model::Diagnostic::Error,
                     tr("the translated script compiles differently from the original here")));
    return EXIT_FAULT;
  }
  ReportProgress(o, *catalog, entries, untranslated, report);
  // Only text can get here with a space in it, since Refusal turns away spaces in names and
  // choices. Outer spaces are already trimmed, so those counted lie inside the text.
  size_t spaced = std::count_if(subs.begin(), subs.end(), [](const Substitution &s) {
    return s.entry->kind == EntryKind::Text && s.raw.find(' ') != std::string::npos;
  });
  if (spaced)
    report->Add(At(o.script, -1, model::Diagnostic::Note,
                   tr("{1} translated lines hold ASCII spaces: as in the script, they part the text into pieces and "
                      "are not shown; write a full-width space (U+3000) where one is to be seen",
                      spaced)));
  *plain = translated;
  *served = form;
  return EXIT_CLEAN;
}

}  // namespace tool
