// The requests an editor asks about a script: where things are defined and
// used, renames, completion, hovers, outlines and highlighting. Every answer
// comes from the compile's index of the script; the typed line is looked at
// only to tell which argument of which command the cursor is in.
#include <algorithm>
#include <cstring>

#include "core/disasm.h"
#include "encoding.h"
#include "i18n.h"
#include "lsp_server.h"
#include "model/reference.h"
#include "platform/cp932.h"

namespace lsp {
namespace {
// Semantic token types, in the legend's order (Server::Initialize).
enum TokenType { T_COMMAND, T_LABEL, T_MACRO, T_FLAG, T_STRING, T_SPEAKER, T_VOICE, T_BREAK, T_COLOUR, T_COMMENT };

TokenType TypeOf(model::TokenKind kind) {
  switch (kind) {
    case model::TokenKind::Speaker:
      return T_SPEAKER;
    case model::TokenKind::Voice:
      return T_VOICE;
    case model::TokenKind::Break:
      return T_BREAK;
    case model::TokenKind::Colour:
      return T_COLOUR;
    case model::TokenKind::Comment:
      break;
  }
  return T_COMMENT;
}

// InLanguage may return null, and building a std::string from null is undefined, so that case
// becomes an empty string that callers can append freely.
std::string Words(const model::Text &t) { return model::InLanguage(t) ? model::InLanguage(t) : ""; }

// Where the cursor stands in the line being typed: the command the line
// starts with, which of its arguments, and the word typed so far.
struct Context {
  std::string command;  // "&GOTO", or empty
  int argument = -1;    // 0: the first argument
  bool inList = false;  // inside a parenthesised jump list
  int listItem = 0;     // comma-separated item in the list
  std::string word;     // the typed prefix of the current word
  bool lineStart = false;
};

// Works only on the text left of the cursor. A space, an opening parenthesis or a comma ends a
// word, so "&GOTO lab" gives command "&GOTO", argument 0 and word "lab". Until a space follows the
// command it is still being typed: command stays empty and argument stays -1.
Context ContextOf(const std::string &before) {
  Context c;
  size_t start = before.find_last_of(" (,");
  c.word = start == std::string::npos ? before : before.substr(start + 1);
  size_t first = before.find_first_not_of(' ');
  // True while no separator follows the first non-blank character, so indentation does not count:
  // in "  &GO" the last separator is at 1 and the first character at 2.
  c.lineStart = first == std::string::npos || start == std::string::npos || start < first;
  if (first != std::string::npos && before[first] == '&') {
    size_t end = before.find(' ', first);
    if (end != std::string::npos) {
      c.command = before.substr(first, end - first);
      // THEN starts a statement of its own.
      size_t then = before.rfind(" THEN ");
      if (then == std::string::npos) then = before.rfind(" then ");
      // The search runs from the right, so the innermost statement of a chain is the one examined.
      // The 6 skips " THEN " with both its spaces: "&IF a=1 THEN &GOTO x" is answered as if only
      // "&GOTO x" had been typed. A statement with no finished command counts as a line start, so
      // that commands are offered there.
      if (then != std::string::npos && then > first) {
        Context inner = ContextOf(before.substr(then + 6));
        inner.lineStart = inner.lineStart || inner.command.empty();
        return inner;
      }
      c.argument = 0;
      // Counts the words begun after the command, then takes one off if the cursor is still in the
      // last of them. In "&X a" one word has begun and the index is 0; in "&X a " the trailing
      // space leaves the count at 1, the second argument.
      for (size_t i = end; i < before.size(); ++i)
        if (before[i] == ' ' && i + 1 < before.size() && before[i + 1] != ' ') ++c.argument;
      if (!before.empty() && before.back() != ' ' && c.argument > 0) --c.argument;
      // Only a list still open at the cursor counts; once it is closed, the argument index applies
      // again. The commas after the parenthesis give the item, so "(a,b," is at item 2.
      size_t open = before.find('(', end);
      if (open != std::string::npos && before.find(')', open) == std::string::npos) {
        c.inList = true;
        c.listItem = static_cast<int>(std::count(before.begin() + open, before.end(), ','));
      }
    }
  }
  return c;
}

// The kind of argument the context asks for.
model::ArgKind KindAt(const Context &c, const model::CommandInfo *info) {
  std::string name = c.command;
  for (char &ch : name) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  if (c.inList) {
    bool conditional = name == "&CJUMP" || name == "&CJUMPTEXT";
    bool files = name == "&JUMPTEXT" || name == "&CJUMPTEXT";
    // A jump list repeats in groups: text and target, plus a condition for the two conditional
    // commands. After three commas, &CJUMP is at 3 % 3 = 0, the text of its second group, while
    // &JUMP is at 3 % 2 = 1, a label.
    int item = c.listItem % (conditional ? 3 : 2);
    if (item == 0) return model::ArgKind::Text;
    if (item == 1) return files ? model::ArgKind::Script : model::ArgKind::Label;
    return model::ArgKind::Condition;
  }
  if (name == "&IF") return model::ArgKind::Expression;
  if (info && c.argument >= 0 && c.argument < static_cast<int>(info->params.size()))
    return info->params[c.argument].kind;
  if (name == "&GOTO" && c.argument == 0) return model::ArgKind::Label;
  if (name == "&GOTOTEXT" && c.argument == 0) return model::ArgKind::Script;
  if (name == "&PARAMETER") return model::ArgKind::Flag;
  return model::ArgKind::Text;
}

// Builds the editor's snippet syntax with numbered stops in parameter order. A parameter with
// keywords becomes a choice, such as ${1|ON,OFF|}, and one without becomes a placeholder holding
// its name, such as ${2:time}.
std::string Snippet(const model::CommandInfo &info) {
  std::string s = info.name;
  int n = 1;
  for (const model::ParamInfo &p : info.params) {
    s += " ${" + std::to_string(n++);
    if (!p.keywords.empty()) {
      s += "|";
      for (size_t k = 0; k < p.keywords.size(); ++k) s += (k ? "," : "") + std::string(p.keywords[k].word);
      s += "|}";
    } else {
      s += ":" + std::string(p.name) + "}";
    }
  }
  return s;
}

// Parameters that have a default value are put in square brackets to show they may be left out.
std::string Signature(const model::CommandInfo &info) {
  std::string s = info.name;
  for (const model::ParamInfo &p : info.params)
    s += std::string(" ") + (p.defaultValue ? "[" : "") + p.name + (p.defaultValue ? "]" : "");
  return s;
}

// The records [begin, end) of the code, one a line as the listing shows them.
std::string Records(const std::vector<uint8_t> &code, int32_t begin, int32_t end) {
  struct Walk {
    int32_t begin, end;
    std::string out;
  } w{begin, end, ""};
  char error[128];
  Disasm_Walk(
      code.data(), static_cast<int32_t>(code.size()),
      [](void *user, const DisasmRecord *r) {
        Walk *w = static_cast<Walk *>(user);
        if (r->offset < w->begin || r->offset >= w->end) return;
        char line[1024];
        Disasm_Format(r, line, sizeof line);
        w->out += tool::Cp932ToUtf8(line) + "\n";
      },
      &w, error, sizeof error);
  return w.out;
}

// A label or flag name stays one word of its kind: it starts with a letter
// or a two-byte character, and holds nothing that ends a word, a label
// line, a jump-list argument or a condition operand.
bool ValidName(const std::string &raw) {
  if (raw.empty() || raw.size() > 255) return false;
  unsigned char first = static_cast<unsigned char>(raw[0]);
  if (!Cp932_IsAlpha(first) && !Cp932_IsLead(first)) return false;
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    // The second byte of a two-byte character is skipped because it can equal an ASCII character.
    // A trail byte of 0x7C would otherwise be taken for "|" and a good name refused.
    if (Cp932_IsLead(c)) {
      ++i;
      continue;
    }
    if (c < 0x20 || strchr(" :;,()\"$@&|<>=!+-*/%", c)) return false;
  }
  return true;
}

Json Markdown(const std::string &text) { return {{"kind", "markdown"}, {"value", text}}; }
}  // namespace

// Never returns null: a script without an analysis ends the request with an error. Handlers can
// therefore use the result unchecked, unlike the result of workspace.Get.
std::shared_ptr<const Analysis> Server::Fresh(Document &doc) {
  auto a = workspace.Get(doc.Key());
  if (!a) throw RpcError{REQUEST_FAILED, tr("cannot compile {1}", doc.uri)};
  return a;
}

// The pointer returned for a script points into its Analysis, so the shared pointer is kept in
// held_; otherwise the text could be freed when this function returns. The macro file has no
// Analysis and is looked up separately. Null means the text is not available.
const lsp::Text *Server::TextOf(const std::string &path) {
  if (!workspace.macroFile.empty() && path == workspace.macroFile) return workspace.MacroText();
  auto a = workspace.Get(path);
  if (!a) return nullptr;
  held_.push_back(a);
  return &a->text;
}

// Without a text to convert columns with, the answer is an empty range at the top of the file. For
// an open document the client's own URI is sent back, since one rebuilt from the path could be
// spelled differently and be taken for another file.
Json Server::Location(const std::string &path, const model::Pos &pos) {
  const lsp::Text *t = TextOf(path);
  Json range = t ? Range(*t, std::max(pos.line, 0), pos.column, pos.length)
                 : Json{{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}};
  auto open =
      std::find_if(documents.begin(), documents.end(), [&](const auto &d) { return d.second.Key() == path; });
  return {{"uri", open != documents.end() ? open->first : PathToUri(path)}, {"range", range}};
}

// Common first step of the requests about the thing under the cursor. It also hands back the
// document and the analysis. The caller must hold that analysis while using its index or text, so
// that the symbol's positions and the text belong to the same compile.
Symbol Server::SymbolAt(const Json &params, Document **doc, std::shared_ptr<const Analysis> *a) {
  *doc = &Open(params);
  *a = Fresh(**doc);
  int line;
  int column = ByteColumnIn((*a)->text, Member(params, "position"), &line);
  return workspace.At(**a, line, column);
}

// Fills the table of request handlers. They capture this, so they must not be called after the
// server is gone. A null Json means there is nothing to show, while an RpcError thrown inside a
// handler means the request failed.
void Server::RegisterFeatures() {
  requests_["textDocument/definition"] = [this](const Json &params) -> Json {
    Document *doc;
    std::shared_ptr<const Analysis> a;
    Symbol s = SymbolAt(params, &doc, &a);
    if (s.kind == Symbol::SCRIPT) {
      if (s.script.empty()) return Json();
      // A link that names a label leads to the label's line in that script;
      // one whose label the script lacks is broken, and leads nowhere.
      if (s.label.empty()) return Location(s.script, model::Pos{0, 0, 0});
      // The link holds the label as readable text, but lookups compare folded CP932 names, so the
      // key is rebuilt here. Setting script makes the search look in the linked script, not the
      // one being edited.
      Symbol label = MakeSymbol(Symbol::LABEL, model::FoldName(EncodeCp932(s.label, nullptr)), s.label, s.pos);
      label.script = s.script;
      Json out = Json::array();
      for (const Place &p : workspace.Places(doc->Key(), label))
        if (p.definition) out.push_back(Location(p.path, p.pos));
      return out.empty() ? Json() : out;
    }
    if (s.kind != Symbol::LABEL && s.kind != Symbol::MACRO && s.kind != Symbol::FLAG) return Json();
    Json out = Json::array();
    for (const Place &p : workspace.Places(doc->Key(), s))
      if (p.definition) out.push_back(Location(p.path, p.pos));
    return out;
  };

  requests_["textDocument/references"] = [this](const Json &params) -> Json {
    Document *doc;
    std::shared_ptr<const Analysis> a;
    Symbol s = SymbolAt(params, &doc, &a);
    // A client that sends no context gets the definitions along with the uses.
    bool withDeclaration = params.value("context", Json::object()).value("includeDeclaration", true);
    Json out = Json::array();
    for (const Place &p : workspace.Places(doc->Key(), s))
      if (withDeclaration || !p.definition) out.push_back(Location(p.path, p.pos));
    return out;
  };

  requests_["textDocument/prepareRename"] = [this](const Json &params) -> Json {
    Document *doc;
    std::shared_ptr<const Analysis> a;
    Symbol s = SymbolAt(params, &doc, &a);
    if (s.kind != Symbol::LABEL && s.kind != Symbol::FLAG && s.kind != Symbol::MACRO) return Json();
    // A macro use goes through MacroName to get the range to rename; labels, flags and macro
    // definitions already carry a usable position.
    model::Pos at = s.kind == Symbol::MACRO && !s.defined ? MacroName(s.pos) : s.pos;
    return Range(a->text, at.line, at.column, at.length);
  };

  requests_["textDocument/rename"] = [this](const Json &params) -> Json { return Rename(params); };

  requests_["textDocument/hover"] = [this](const Json &params) -> Json {
    Document *doc;
    std::shared_ptr<const Analysis> a;
    Symbol s = SymbolAt(params, &doc, &a);
    const model::ScriptIndex &x = a->result.index;
    std::string md;
    if (s.kind == Symbol::COMMAND) {
      const model::CommandInfo *info = model::FindCommand(s.command);
      md = "**" + s.name + "**";
      if (info) {
        md += "  \n" + Words(info->summary);
        md += "\n\n`" + Signature(*info) + "`\n";
        for (const model::ParamInfo &p : info->params)
          md += "- `" + std::string(p.name) + "`: " + Words(p.about) + "\n";
      }
      // Shows the records compiled from the hovered line. Lines that produced no code have begin
      // equal to end and add nothing.
      for (const model::LineCode &l : x.lines)
        if (l.line == s.pos.line && l.end > l.begin)
          md += "\n```\n" + Records(a->result.code, l.begin, l.end) + "```\n";
    } else if (s.kind == Symbol::MACRO && s.defined) {
      // Matched by position rather than by name, so if a macro is defined twice the hover shows
      // the body under the cursor. The branch for uses does the same, because each use carries its
      // own expansion.
      for (const model::MacroDef &d : x.macros)
        if (d.pos.line == s.pos.line && d.pos.column == s.pos.column)
          md = tr("macro **@{1}** expands to", d.name.text) + "\n```\n" + d.body + "\n```\n";
    } else if (s.kind == Symbol::MACRO) {
      for (const model::MacroUse &m : x.macroUses)
        if (m.pos.line == s.pos.line && m.pos.column == s.pos.column)
          md = tr("macro **@{1}** expands to", m.name.text) + "\n```\n" + m.expansion + "\n```\n";
    } else if (s.kind == Symbol::FLAG) {
      md = tr("flag **{1}**", s.name);
      for (const Place &p : workspace.Places(doc->Key(), s))
        if (p.definition) {
          md += "  \n" + tr("registered in {1}:{2}", p.path, p.pos.line + 1);
          break;
        }
    } else if (s.kind == Symbol::LABEL) {
      md = tr("label **{1}**", s.name);
      // A link's label is defined in the script it names.
      bool here = s.script.empty() || s.script == doc->Key();
      auto home = here ? a : workspace.Get(s.script);
      if (home && !here) md += "  \n" + s.script;
      // No break here: a label defined more than once gets a line for each definition, which makes
      // the duplicates visible.
      if (home)
        for (const model::LabelDef &d : home->result.index.labels)
          if (model::FoldName(d.name.raw) == s.key)
            md += "  \n" + tr("line {1}, code offset {2}", d.pos.line + 1, d.codeOffset);
    } else if (s.kind == Symbol::SCRIPT) {
      md = tr("scenario **{1}**", s.name) + "  \n" +
           (s.script.empty() ? tr("not found in the workspace") : s.script);
    }
    if (md.empty()) return Json();
    return {{"contents", Markdown(md)}, {"range", Range(a->text, s.pos.line, s.pos.column, s.pos.length)}};
  };

  requests_["textDocument/completion"] = [this](const Json &params) -> Json { return Complete(params); };

  requests_["textDocument/signatureHelp"] = [this](const Json &params) -> Json {
    Document &doc = Open(params);
    Context c = ContextOf(LinePrefix(doc, Member(params, "position")));
    const model::CommandInfo *info = c.command.empty() ? nullptr : model::FindCommand(c.command);
    if (!info) return Json();
    Json parameters = Json::array();
    for (const model::ParamInfo &p : info->params)
      parameters.push_back({{"label", p.name}, {"documentation", Words(p.about)}});
    Json sig = {
        {"label", Signature(*info)}, {"documentation", Words(info->summary)}, {"parameters", parameters}};
    return {{"signatures", {sig}}, {"activeSignature", 0}, {"activeParameter", std::max(c.argument, 0)}};
  };

  requests_["textDocument/documentSymbol"] = [this](const Json &params) -> Json {
    Document &doc = Open(params);
    auto a = Fresh(doc);
    const model::ScriptIndex &x = a->result.index;
    Json out = Json::array();
    int first = 0;
    // Adds one page covering lines from to to, both included, with the labels on those lines as
    // its children.
    auto page = [&](int from, int to, int number) {
      Json children = Json::array();
      for (const model::LabelDef &d : x.labels)
        if (d.pos.line >= from && d.pos.line <= to) {
          Json r = Range(a->text, d.pos.line, d.pos.column, d.pos.length);
          children.push_back({{"name", d.name.text}, {"kind", 12}, {"range", r}, {"selectionRange", r}});
        }
      Json r = {{"start", {{"line", from}, {"character", 0}}}, {"end", Position(a->text, to, 1 << 30)}};
      out.push_back({{"name", "page " + std::to_string(number)},
                     {"kind", 3},
                     {"range", r},
                     {"selectionRange", r},
                     {"children", children}});
    };
    int number = 1;
    for (const model::PageEnd &p : x.pages) {
      if (p.line > first) page(first, p.line, number++);
      first = p.line + 1;
    }
    if (first < a->text.LineCount()) page(first, a->text.LineCount() - 1, number);
    return out;
  };

  requests_["textDocument/foldingRange"] = [this](const Json &params) -> Json {
    Document &doc = Open(params);
    auto a = Fresh(doc);
    Json out = Json::array();
    int first = 0;
    for (const model::PageEnd &p : a->result.index.pages) {
      if (p.line - 1 > first)
        out.push_back({{"startLine", first}, {"endLine", p.line - 1}, {"kind", "region"}});
      first = p.line + 1;
    }
    return out;
  };

  requests_["workspace/symbol"] = [this](const Json &params) -> Json {
    std::string query = params.value("query", "");
    Json out = Json::array();
    for (const std::string &path : workspace.Scripts()) {
      auto a = workspace.Get(path);
      if (!a) continue;
      // The match is a case-sensitive substring of the label's name, and an empty query lists
      // every label. Scripts without an analysis are passed over instead of failing the whole
      // search.
      for (const model::LabelDef &d : a->result.index.labels)
        if (query.empty() || d.name.text.view().find(query) != std::string::npos)
          out.push_back({{"name", d.name.text}, {"kind", 12}, {"location", Location(path, d.pos)}});
    }
    return out;
  };

  requests_["textDocument/semanticTokens/full"] = [this](const Json &params) -> Json {
    Document &doc = Open(params);
    auto a = Fresh(doc);
    const model::ScriptIndex &x = a->result.index;
    struct Tok {
      model::Pos pos;
      int type;
    };
    std::vector<Tok> toks;
    for (const model::Command &c : x.commands) toks.push_back({c.pos, T_COMMAND});
    for (const model::LabelDef &d : x.labels) toks.push_back({d.pos, T_LABEL});
    for (const model::LabelRef &r : x.labelRefs) toks.push_back({r.pos, T_LABEL});
    for (const model::MacroUse &m : x.macroUses) toks.push_back({m.pos, T_MACRO});
    for (const model::FlagUse &f : x.flags) toks.push_back({f.pos, T_FLAG});
    for (const model::ScriptRef &r : x.scriptRefs) {
      toks.push_back({r.pos, T_STRING});
      if (r.hasLabel) toks.push_back({r.labelPos, T_LABEL});
    }
    for (const model::TokenSeen &t : x.tokens) toks.push_back({t.pos, TypeOf(t.kind)});
    // The tokens were gathered list by list, but the protocol gives each position relative to the
    // token before it, so they must be in text order first.
    std::sort(toks.begin(), toks.end(), [](const Tok &p, const Tok &q) {
      return std::tie(p.pos.line, p.pos.column) < std::tie(q.pos.line, q.pos.column);
    });
    Json data = Json::array();
    int lastLine = 0, lastStart = 0, lastEnd = -1, endLine = -1;
    for (const Tok &t : toks) {
      if (t.pos.line < 0 || t.pos.column < 0 || t.pos.length <= 0) continue;
      // Index columns count CP932 bytes, while the client counts in the units held by the server.
      // Both ends are converted, because a two-byte character can change the length as well as the
      // start.
      int start = a->text.EditorColumn(t.pos.line, t.pos.column, units);
      int end = a->text.EditorColumn(t.pos.line, t.pos.column + t.pos.length, units);
      if (end <= start || (t.pos.line == endLine && start < lastEnd)) continue;  // tokens never overlap
      data.push_back(t.pos.line - lastLine);
      data.push_back(t.pos.line == lastLine ? start - lastStart : start);
      data.push_back(end - start);
      data.push_back(t.type);
      data.push_back(0);
      lastLine = endLine = t.pos.line;
      lastStart = start;
      lastEnd = end;
    }
    return {{"data", data}};
  };

  requests_["textDocument/codeAction"] = [this](const Json &params) -> Json {
    Document &doc = Open(params);
    auto a = Fresh(doc);
    const Json &range = Member(params, "range");
    int line = range["start"]["line"].get<int>(), lastLine = range["end"]["line"].get<int>();
    Json out = Json::array();
    const model::ScriptIndex &x = a->result.index;
    // The fixes the compile's own hints found ("did you mean").
    for (const model::Diagnostic &d : a->diagnostics) {
      // The diagnostics can name another file, and an edit made from such a position would land in
      // the wrong text.
      if (d.pos.line < line || d.pos.line > lastLine || d.file != a->path) continue;
      for (const model::Suggestion &fix : d.suggestions) {
        model::Pos at = fix.pos;
        if (at.column < 0) {  // only the line is known: the name the message is about, on it
          size_t found = d.subject.empty() ? std::string::npos : a->text.Cp932Line(at.line).find(d.subject);
          if (found == std::string::npos) continue;
          at.column = static_cast<int>(found);
          at.length = static_cast<int>(d.subject.size());
        }
        Json edit = {{"range", Range(a->text, at.line, at.column, at.length)}, {"newText", fix.replacement}};
        // The first suggestion is marked as preferred by comparing addresses, so the loop must go
        // over references; with copies no fix would match.
        out.push_back({{"title", tr("Change to \"{1}\"", fix.replacement)},
                       {"kind", "quickfix"},
                       {"isPreferred", &fix == &d.suggestions.front()},
                       {"edit", {{"changes", {{doc.uri, Json::array({edit})}}}}}});
      }
    }
    for (const model::LabelRef &r : x.labelRefs) {
      if (r.resolved || r.name.raw.empty() || r.pos.line < line || r.pos.line > lastLine) continue;
      int last = a->text.LineCount() - 1;
      Json eof = Position(a->text, last, static_cast<int>(a->text.Cp932Line(last).size()));
      // The label needs a line of its own. If the text does not end in a newline, one is put
      // before the label; an empty text needs none.
      std::string newline = a->text.Utf8().empty() || a->text.Utf8().back() == '\n' ? "" : "\n";
      out.push_back({{"title", tr("Define label \"{1}\" at the end", r.name.text)},
                     {"kind", "quickfix"},
                     {"edit",
                      {{"changes",
                        {{doc.uri,
                          {{{"range", {{"start", eof}, {"end", eof}}},
                            {"newText", newline + r.name.text + ":\n"}}}}}}}}});
    }
    return out;
  };
}

// Builds the edits but changes nothing itself: the client applies them. The new name is checked
// for encoding and form, then for a clash, and then each place is checked before the first edit is
// written, so a refusal leaves no partial result.
Json Server::Rename(const Json &params) {
  Document *doc;
  std::shared_ptr<const Analysis> a;
  Symbol s = SymbolAt(params, &doc, &a);
  std::string newName = Member(params, "newName").get<std::string>();
  if (s.kind != Symbol::LABEL && s.kind != Symbol::FLAG && s.kind != Symbol::MACRO)
    throw RpcError{REQUEST_FAILED, tr("only labels, macros and flags can be renamed here")};
  std::vector<Unconvertible> faults;
  std::string raw = EncodeCp932(newName, &faults);
  if (!faults.empty() || !ValidName(raw))
    throw RpcError{REQUEST_FAILED, tr("\"{1}\" is not a valid name", newName)};
  // A name already taken would merge two things into one.
  std::string key = s.kind == Symbol::FLAG ? raw : model::FoldName(raw);
  // Flags are compared byte for byte, labels and macros by folded name. A new name that folds to
  // the same key is the same symbol, so it skips the clash test; otherwise the symbol would be
  // found to clash with itself.
  if (key != s.key) {
    Symbol taken = s;
    taken.key = key;
    if (!workspace.Places(doc->Key(), taken).empty())
      throw RpcError{REQUEST_FAILED, tr("\"{1}\" is already taken", newName)};
  }
  std::vector<Place> places = workspace.Places(doc->Key(), s);
  // A rename that missed one use would break that jump: it is all or nothing.
  // Nor may it edit anything but the name: a place whose text is another
  // (a use that came out of a macro's expansion, say) cannot be renamed.
  auto named = [&](const Place &p) {
    const Text *t = p.exact && p.pos.column >= 0 ? TextOf(p.path) : nullptr;
    // These bounds come before the substr below, which throws when the column is past the end of
    // the line. A column equal to the line's size is allowed and yields an empty name, which then
    // fails the comparison.
    if (!t || p.pos.line >= t->LineCount() || p.pos.column > static_cast<int>(t->Cp932Line(p.pos.line).size()))
      return false;
    std::string there(t->Cp932Line(p.pos.line).substr(p.pos.column, p.pos.length));
    return (s.kind == Symbol::FLAG ? there : model::FoldName(there)) == s.key;
  };
  for (const Place &p : places)
    if (!named(p))
      throw RpcError{REQUEST_FAILED, tr("\"{1}\" is also named in {2} line {3}, which cannot be renamed from here", s.name,
                                        p.path, p.pos.line + 1)};
  Json changes = Json::object();
  for (const Place &p : places) {
    Json loc = Location(p.path, p.pos);
    // Edits are grouped by URI. The first push for a URI finds a null value, which the JSON
    // library turns into an array.
    changes[loc["uri"].get<std::string>()].push_back({{"range", loc["range"]}, {"newText", newName}});
  }
  return {{"changes", changes}};
}

// Combines two sources: the command and argument come from the current text through LinePrefix,
// and the names from the index of an analysis that may be missing. Without one, commands, keywords
// and script names are still offered, so each use of a is guarded.
Json Server::Complete(const Json &params) {
  Document &doc = Open(params);
  Context c = ContextOf(LinePrefix(doc, Member(params, "position")));
  auto a = workspace.Get(doc.Key());  // the last compile serves while the line is typed
  Json items = Json::array();
  auto add = [&](const std::string &label, int kind, const std::string &detail,
                 const std::string &insert = "", bool snippet = false) {
    Json item = {{"label", label}, {"kind", kind}};
    if (!detail.empty()) item["detail"] = detail;
    if (!insert.empty()) item["insertText"] = insert;
    if (snippet) item["insertTextFormat"] = 2;
    items.push_back(item);
  };
  if (!c.word.empty() && c.word[0] == '@') {
    // The list shows the name with its "@", but only the bare name is inserted, because the "@" is
    // already typed.
    if (a)
      for (const model::MacroDef &m : a->result.index.macros) add("@" + m.name.text, 15, m.body, m.name.text);
    return {{"isIncomplete", false}, {"items", items}};
  }
  if (c.lineStart || c.command.empty()) {
    // With nothing typed, the whole snippet is inserted. After "&" its first character is dropped,
    // or the line would end up with two. Any other word at the start of a line is plain text and
    // gets an empty list.
    if (c.word.empty() || c.word[0] == '&')
      for (const model::CommandInfo &info : model::Commands())
        add(info.name, 14, Words(info.summary), Snippet(info).substr(c.word.empty() ? 0 : 1), true);
    return {{"isIncomplete", false}, {"items", items}};
  }
  const model::CommandInfo *info = model::FindCommand(c.command);
  model::ArgKind kind = KindAt(c, info);
  std::vector<std::string> seen;
  // True the first time a name is seen, so a flag used in ten scripts is offered once, with the
  // details of its first appearance.
  auto once = [&](const std::string &name) {
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) return false;
    seen.push_back(name);
    return true;
  };
  if (kind == model::ArgKind::Keyword && info && c.argument < static_cast<int>(info->params.size()))
    for (const model::Keyword &k : info->params[c.argument].keywords)
      add(k.word, 14, std::to_string(k.value));
  if (kind == model::ArgKind::Label && a)
    for (const model::LabelDef &d : a->result.index.labels)
      if (once(d.name.text)) add(d.name.text, 20, tr("line {1}", d.pos.line + 1));
  if ((kind == model::ArgKind::Flag || kind == model::ArgKind::Expression ||
       kind == model::ArgKind::Condition) &&
      a)
    for (const std::string &path : workspace.Scripts()) {
      auto other = path == doc.Key() ? a : workspace.Get(path);
      if (other)
        for (const model::FlagUse &f : other->result.index.flags)
          if (once(f.name.text)) add(f.name.text, 6, tr("flag"));
    }
  if (kind == model::ArgKind::Script) {
    // Scripts are offered relative to the workspace root or, without one, to the document's own
    // folder. For /w/a/s.txt the base is /w/a/, so /w/a/b/t.txt is offered as b/t.txt. Scripts
    // outside the base and the document itself are left out.
    std::string base =
        workspace.root.empty() ? doc.Key().substr(0, doc.Key().rfind('/') + 1) : workspace.root + "/";
    for (const std::string &path : workspace.Scripts())
      if (path != doc.Key() && path.compare(0, base.size(), base) == 0)
        add(path.substr(base.size()), 17, tr("scenario"));
  }
  if (kind == model::ArgKind::Name)
    for (const std::string &name : workspace.AssetNames())
      if (once(name)) add(name, 17, tr("asset"));
  // Adds names that scripts mention but the workspace's asset list lacks. The list comes first, so
  // a name in both keeps the plain "asset" detail.
  if (kind == model::ArgKind::Name && a)
    for (const std::string &path : workspace.Scripts()) {
      auto other = path == doc.Key() ? a : workspace.Get(path);
      if (other)
        for (const model::Asset &s : other->result.index.assets)
          if (once(s.name)) add(s.name, 17, model::ToString(s.kind));
    }
  return {{"isIncomplete", false}, {"items", items}};
}

// Returns the UTF-8 text from the start of the line to the cursor, or nothing when the document
// has no open text. The offset is found in the client's units, then the scan goes back byte by
// byte to the newline; this cannot stop inside a character, since no byte of a multi-byte UTF-8
// character equals a newline.
std::string Server::LinePrefix(Document &doc, const Json &position) {
  int line = IntMember(position, "line"), column = IntMember(position, "character");
  const Text *text = workspace.OpenText(doc.Key());
  if (!text) return "";
  size_t at = text->Utf8Offset(line, column, units);
  size_t b = at;
  while (b > 0 && text->Utf8()[b - 1] != '\n') --b;
  return text->Utf8().substr(b, at - b);
}

}  // namespace lsp
