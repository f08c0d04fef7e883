// The player: compiled code run record by record through the opcode table.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "compile.h"
#include "diagnostics.h"
#include "i18n.h"
#include "listing.h"
#include "platform/cp932.h"
#include "play.h"
#include "savedata.h"
#include "scenac.h"
#include "scenac_records.h"
#include "state/readmanager.h"
#include "tool.h"

namespace tool {
namespace {
// The library's stores are process-wide; the enumeration callbacks reach
// the one player that asked through these.
std::map<std::string, int32_t> *g_flagValues;
// Both maps are keyed by addresses cut to 32 bits, the form in which the records hold them:
// g_cells by where a flag's value lies, g_names by where its name lies. MapFlags points them at
// the player's own maps right before Flag_Enum.
std::map<uint32_t, std::string> *g_cells, *g_names;

int CollectFlag(const char *name, int32_t value) {
  if (name) (*g_flagValues)[name] = value;
  return 1;
}

int MapFlag(const char *name, int32_t) {
  if (!name) return 1;
  // The name the callback gets is the table's own copy, the one the
  // assignment records point to.
  (*g_names)[static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name))] = name;
  (*g_cells)[static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Flag_GetVal(name)))] = name;
  return 1;
}

int64_t FieldOf(const DisasmRecord &r, const char *name) {
  int i = Op_FieldIndex(r.info, name);
  return i < 0 ? 0 : Disasm_FieldValue(&r, i);
}

std::string StringOf(const DisasmRecord &r, const char *name) {
  int i = Op_StringIndex(r.info, name);
  return i < 0 || !r.strings[i] ? std::string() : std::string(r.strings[i]);
}

// Evaluate takes nullptr as "no such operator" and fails before it touches the stack, so an
// operator added to Apply needs an entry here too.
const char *OperatorSymbol(int op) {
  switch (op) {
    case SCENAC_RPN_OP_MUL: return "*";
    case SCENAC_RPN_OP_DIV: return "/";
    case SCENAC_RPN_OP_MOD: return "%";
    case SCENAC_RPN_OP_ADD: return "+";
    case SCENAC_RPN_OP_SUB: return "-";
    case SCENAC_RPN_OP_GT: return ">";
    case SCENAC_RPN_OP_LT: return "<";
    case SCENAC_RPN_OP_GE: return ">=";
    case SCENAC_RPN_OP_LE: return "<=";
    case SCENAC_RPN_OP_EQ: return "==";
    case SCENAC_RPN_OP_NE: return "!=";
    case SCENAC_RPN_OP_AND: return "&&";
    case SCENAC_RPN_OP_OR: return "||";
    default: return nullptr;
  }
}

// Arithmetic wraps in 32 bits as the engine's integers do; a division the
// hardware would trap on is a runtime error instead.
bool Apply(int op, int32_t a, int32_t b, int32_t *out, std::string *why) {
  // Working in 64 bits first keeps the sum or product of two 32-bit values exact; the cast then
  // keeps the low 32 bits. 2147483647 + 1 becomes 2147483648 and wraps to -2147483648.
  auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
  int64_t x = a, y = b;
  switch (op) {
    case SCENAC_RPN_OP_DIV:
    case SCENAC_RPN_OP_MOD:
      if (b == 0) {
        *why = op == SCENAC_RPN_OP_DIV ? tr("division by zero ({1} / 0)", a) : tr("remainder by zero ({1} % 0)", a);
        return false;
      }
      if (a == INT32_MIN && b == -1) {
        *why = tr("the result of {1} does not fit in 32 bits",
                  std::to_string(a) + (op == SCENAC_RPN_OP_DIV ? " / -1" : " % -1"));
        return false;
      }
      *out = op == SCENAC_RPN_OP_DIV ? a / b : a % b;
      return true;
    case SCENAC_RPN_OP_MUL: *out = wrap(x * y); return true;
    case SCENAC_RPN_OP_ADD: *out = wrap(x + y); return true;
    case SCENAC_RPN_OP_SUB: *out = wrap(x - y); return true;
    case SCENAC_RPN_OP_GT: *out = a > b; return true;
    case SCENAC_RPN_OP_LT: *out = a < b; return true;
    case SCENAC_RPN_OP_GE: *out = a >= b; return true;
    case SCENAC_RPN_OP_LE: *out = a <= b; return true;
    case SCENAC_RPN_OP_EQ: *out = a == b; return true;
    case SCENAC_RPN_OP_NE: *out = a != b; return true;
    // Both operands are already computed, so nothing is short-circuited: in 0 && 1 / 0 the
    // division fails before this operator is reached.
    case SCENAC_RPN_OP_AND: *out = a && b; return true;
    case SCENAC_RPN_OP_OR: *out = a || b; return true;
    default: *why = tr("unknown operator code {1}", op); return false;
  }
}

std::string Hex(int32_t offset) {
  char buf[32];
  snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(offset));
  return buf;
}

// Both files are checked before either is loaded, so a damaged second file can't leave the first
// one's flags behind. An empty path means that no such file was asked for.
bool LoadFlagFiles(const PlaySetup &s, std::string *error) {
  for (const std::string *file : {&s.flags, &s.globalFlags}) {
    if (file->empty()) continue;
    std::string bytes, why;
    if (!ReadFile(*file, &bytes)) return *error = tr("cannot read flag file {1}", *file), false;
    if (!CheckFlagFile(bytes, &why)) return *error = tr("{1}: damaged save file: {2}", *file, why), false;
  }
  if (const std::string *bad = model::LoadFlagFiles(s.flags, s.globalFlags))
    return *error = tr("cannot read flag file {1}", *bad), false;
  return true;
}
}  // namespace

Player::Player() = default;

// The stores belong to the process, not to this object: destroying one Player while a second is
// alive releases the stores under the second. Keep one alive at a time.
Player::~Player() {
  Label_Delete();
  ReadManager_SystemClose();
  Flag_Release();
  Name_Release();
}

// The order matters: the flag table must be open before files load into it, flags and names are in
// place before the first compile, and the starting values are copied last.
bool Player::Start(const PlaySetup &setup, std::string *error) {
  setup_ = setup;
  size_t slash = setup.script.find_last_of('/');
  // The slash is kept: "scenes/day1.txt" gives "scenes/", ready for PathOf to put a name behind
  // it, and a bare "day1.txt" gives "".
  folder_ = slash == std::string::npos ? "" : setup.script.substr(0, slash + 1);
  if (!Flag_Init()) return *error = tr("the library could not open its flag table"), false;
  if (!LoadFlagFiles(setup, error)) return false;
  for (int which : {1, 0}) {
    const std::string &name = which ? setup.name1 : setup.name2;
    if (name.empty()) continue;
    std::string sjis = ToCp932(name);
    if (sjis.empty()) return *error = tr("the player name \"{1}\" has no Shift_JIS (CP932) form", name), false;
    Name_Set(sjis.c_str(), which);
  }
  // A label.dat in the current folder is not the play's; nothing is saved.
  ReadManager_OpenEmpty();
  if (!Load(setup.script, error)) return false;
  // Taken after Load, so any flag the first compile adds is included. One that first turns up with
  // a later script is missing from startFlags_, and PrintSummary counts it from 0.
  g_flagValues = &startFlags_;
  Flag_Enum(CollectFlag);
  pc_ = 0;
  return true;
}

// Compiles a script (path as the user or the code names it) with the
// stores kept, and reads its code through the opcode table.
bool Player::Load(const std::string &path, std::string *error) {
  std::string raw;
  if (!ReadFile(path, &raw)) return *error = tr("cannot read script {1}", path), false;
  CompileOptions o;
  o.script = path;
  o.encoding = setup_.encoding;
  model::CompileInput in;
  in.script = path;
  in.hasText = true;
  // Flags and names must outlive the change from one script to the next, so the compile may not
  // start with fresh stores.
  in.keepStores = true;
  std::string plain;
  Reporter report{Output()};
  if (!ScriptText(o, raw, &in.text, &plain, &report))
    return report.Flush(), *error = tr("{1} cannot be read as a script", path), false;
  in.macroFile = setup_.macro;
  std::string macroBytes;
  if (!setup_.macro.empty() && ReadFile(setup_.macro, &macroBytes)) {
    if (!ToLibraryText(setup_.macro, macroBytes, setup_.encoding, &in.macroText, &report))
      return report.Flush(), *error = tr("{1} cannot be read as a macro file", setup_.macro), false;
    in.hasMacroText = true;
  }
  model::CompileResult r = model::Compile(in);
  if (!r.fault.empty()) return *error = r.fault, false;
  if (!r.ok) {
    for (model::Diagnostic &d : r.diagnostics)
      if (!IsSummary(d)) report.Add(d);
    report.Flush();
    return *error = tr("{1} did not compile; only the code of a clean compile is played", path), false;
  }
  // Built in a local and moved to script_ only when the walk has succeeded. After a failed Load
  // script_ and pc_ still describe the old script, so Where can name the line that tried to leave
  // it.
  PlayScript s;
  s.name = path;
  s.code = r.code;
  s.labels = r.labelTable;
  s.lines = r.index.lines;
  DisasmFailure failure{DF_NONE, 0};
  std::vector<DisasmRecord> *out = &s.records;
  bool sound = Disasm_Walk(
      s.code.data(), static_cast<int32_t>(s.code.size()),
      [](void *user, const DisasmRecord *rec) { static_cast<std::vector<DisasmRecord> *>(user)->push_back(*rec); },
      out, nullptr, 0, nullptr, nullptr, &failure);
  if (!sound) return *error = tr("{1}: damaged code: {2}", path, FaultText(failure)), false;
  for (size_t i = 0; i < s.records.size(); ++i) s.at[s.records[i].offset] = i;
  // The records point into s.code, whose buffer moves along.
  script_ = std::move(s);
  PlayScriptSummary &summary = entered_[path];
  summary.labels = script_.labels;
  summary.lines = script_.lines;
  summary.namedScripts.clear();
  for (const DisasmRecord &rec : script_.records) {
    int op = rec.info->code;
    if (op == OP_GOTOTEXT) summary.namedScripts.emplace_back(PathOf(StringOf(rec, "file")), rec.offset);
    if (op == OP_JUMPTEXT || op == OP_CJUMPTEXT)
      summary.namedScripts.emplace_back(PathOf(StringOf(rec, "target")), rec.offset);
  }
  // Each script's records hold flag addresses, so the maps are rebuilt from the flag table as it
  // stands after this compile.
  MapFlags();
  return true;
}

void Player::MapFlags() {
  cells_.clear();
  names_.clear();
  g_cells = &cells_;
  g_names = &names_;
  Flag_Enum(MapFlag);
}

// The address is only looked up, never read through, so a bad one in the code ends as an error
// message instead of a crash.
bool Player::FlagOfCell(uint32_t cell, std::string *name) const {
  auto it = cells_.find(cell);
  if (it == cells_.end()) return false;
  *name = it->second;
  return true;
}

bool Player::FlagOfName(uint32_t address, std::string *name) const {
  auto it = names_.find(address);
  if (it == names_.end()) return false;
  *name = it->second;
  return true;
}

std::map<std::string, int32_t> Player::Flags() const {
  std::map<std::string, int32_t> flags;
  g_flagValues = &flags;
  Flag_Enum(CollectFlag);
  return flags;
}

bool Player::SetFlag(const std::string &name, int32_t value) { return Flag_SetVal(name.c_str(), value) != nullptr; }

// The pointer leads into script_.records and is dead after the next successful Load.
const DisasmRecord *Player::RecordAt(int32_t offset) const {
  auto it = script_.at.find(offset);
  return it == script_.at.end() ? nullptr : &script_.records[it->second];
}

std::string Locate(const std::string &path, const std::vector<model::LineCode> &lines, int32_t offset) {
  for (const model::LineCode &l : lines)
    if (l.begin <= offset && offset < l.end) return path + ":" + std::to_string(l.line + 1);
  return tr("{1} (code offset {2})", path, Hex(offset));
}

std::string Player::Where(int32_t offset) const { return Locate(script_.name, script_.lines, offset); }

// Returning the stop lets Run write return Fail(...). Evaluate adds ", false" instead, and its
// callers then return PlayStop::Error without a second Fail, which would overwrite the more exact
// message.
PlayStop Player::Fail(int32_t offset, const std::string &message) {
  error_ = message;
  errorOffset_ = offset;
  return PlayStop::Error;
}

bool Player::Warp(int line, std::string *error) {
  if (script_.lines.empty())
    return *error = tr("the compile gave no line-to-code map, so the code of line {1} cannot be found", line), false;
  const model::LineCode *best = nullptr;
  for (const model::LineCode &l : script_.lines)
    if (l.line >= line - 1 && l.begin < l.end && (!best || l.line < best->line)) best = &l;
  if (!best) return *error = tr("no line from {1} on wrote code", line), false;
  pc_ = best->begin;
  return true;
}

// An expression's item records from first on: postfix, evaluated on a
// stack. *empty: the chain holds no item (a choice or guard without a
// condition). *after: the record behind the end record.
bool Player::Evaluate(int32_t first, int32_t *value, bool *empty, int32_t *after) {
  // For (a + 2) > 3 with a at 5 the items are a, 2, +, 3, > and the stack goes 5, then 5 2, then
  // 7, then 7 3, then 1, so *value is 1.
  std::vector<int32_t> stack;
  int32_t at = first;
  for (;;) {
    const DisasmRecord *r = RecordAt(at);
    if (!r || r->info->code != OP_ITEM) return Fail(at, tr("an expression without its end record")), false;
    int64_t kind = FieldOf(*r, "kind");
    if (kind == SCENAC_RPN_END) {
      *after = r->next;
      break;
    }
    if (kind == SCENAC_RPN_NUMBER) {
      stack.push_back(static_cast<int32_t>(FieldOf(*r, "number")));
    } else if (kind == SCENAC_RPN_FLAG) {
      std::string name;
      uint32_t cell = static_cast<uint32_t>(FieldOf(*r, "cell"));
      if (!FlagOfCell(cell, &name)) return Fail(at, tr("a flag item points to no flag ({1})", Hex(cell))), false;
      // The cell only tells which flag is meant; the value is fetched now, so assignments made
      // earlier in the play count.
      stack.push_back(*Flag_GetVal(name.c_str()));
    } else if (kind == SCENAC_RPN_OPERATOR) {
      int op = static_cast<int>(FieldOf(*r, "op"));
      const char *symbol = OperatorSymbol(op);
      if (!symbol) return Fail(at, tr("unknown operator code {1}", op)), false;
      if (stack.size() < 2) return Fail(at, tr("operator {1} lacks an operand", symbol)), false;
      // The top of the stack is the right operand: 7, 2, - is 7 - 2. The left one isn't popped, as
      // Apply writes the result over it.
      int32_t b = stack.back();
      stack.pop_back();
      int32_t a = stack.back();
      std::string why;
      if (!Apply(op, a, b, &stack.back(), &why)) return Fail(at, why), false;
    } else {
      return Fail(at, tr("unknown item kind {1}", kind)), false;
    }
    at = r->next;
  }
  *empty = stack.empty();
  *value = stack.empty() ? 0 : stack.back();
  if (stack.size() > 1)
    return Fail(first, tr("the expression leaves {1} values", stack.size())), false;
  return true;
}

// A script the code names (CP932) is looked for beside the first script.
std::string Player::PathOf(const std::string &named) const {
  // Convert before looking for backslashes: the second byte of a CP932 character can be 0x5C, the
  // backslash's own code. "sub\day2.txt" named by a play of "scenes/day1.txt" becomes
  // "scenes/sub/day2.txt".
  std::string path = Cp932ToUtf8(named);
  for (char &c : path)
    if (c == '\\') c = '/';  // the engine's folder separator; safe once the name is UTF-8
  return !path.empty() && path[0] == '/' ? path : folder_ + path;
}

bool Player::EnterScript(const std::string &name, const std::string &label, PlaySink *sink, std::string *error) {
  std::string path = PathOf(name);
  if (!Load(path, error)) return false;
  pc_ = 0;
  if (!label.empty()) {
    bool found = false;
    for (const model::TableLabel &l : script_.labels)
      if (Cp932_EqualNoCase(l.name.raw.c_str(), label.c_str())) {
        pc_ = l.address;
        found = true;
        break;
      }
    if (!found) return *error = tr("label \"{1}\" is not in {2}", Cp932ToUtf8(label), path), false;
  }
  if (sink) sink->ScriptEntered(path, Cp932ToUtf8(label));
  return true;
}

// The entries of a jump list, from the record after its start: the
// choices whose conditions hold, in order.
PlayStop Player::OfferChoices(size_t begin, PlaySink *sink) {
  choices_.clear();
  int32_t listAt = script_.records[begin - 1].offset;
  size_t i = begin;
  for (;; ++i) {
    if (i >= script_.records.size()) return Fail(listAt, tr("a choice list without its end record"));
    const DisasmRecord &r = script_.records[i];
    visited_[script_.name].insert(r.offset);
    int op = r.info->code;
    if (op == OP_JUMP_END || op == OP_JUMPTEXT_END || op == OP_CJUMP_END || op == OP_CJUMPTEXT_END) break;
    if (op != OP_JUMP && op != OP_JUMPTEXT && op != OP_CJUMP && op != OP_CJUMPTEXT) continue;
    PlayChoice c;
    c.text = Cp932ToUtf8(StringOf(r, "text"));
    c.offset = r.offset;
    c.toScript = op == OP_JUMPTEXT || op == OP_CJUMPTEXT;
    if (c.toScript)
      c.script = StringOf(r, "target");
    else
      c.target = static_cast<int32_t>(FieldOf(r, "target"));
    bool holds = true;
    if (op == OP_CJUMP || op == OP_CJUMPTEXT) {
      int32_t value = 0, after = 0;
      bool empty = false;
      if (!Evaluate(r.next, &value, &empty, &after)) return PlayStop::Error;
      holds = empty || value != 0;
      auto behind = script_.at.find(after);
      if (behind == script_.at.end()) return Fail(listAt, tr("a choice list without its end record"));
      // The loop's ++i follows, hence the - 1: for an entry at index 10 with items at 11 to 14,
      // after is record 15, i becomes 14 and the next round reads 15.
      i = behind->second - 1;  // past the condition's records
    }
    if (holds) choices_.push_back(c);
  }
  // pc_ now stands behind the list. Choose must come before the next Run, or the play would go on
  // there as if no choice existed.
  pc_ = script_.records[i].next;
  if (choices_.empty()) return Fail(listAt, tr("no choice of this list is on offer (every condition is false)"));
  return PlayStop::Choice;
}

bool Player::Choose(size_t index, PlaySink *sink, std::string *error) {
  if (index >= choices_.size())
    return *error = tr("choice {1} of {2}", index + 1, choices_.size()), false;
  // Copied because the clear destroys the original. The list is gone even if entering the script
  // fails. A label's target isn't checked here; Run reports it if no record starts there.
  PlayChoice c = choices_[index];
  choices_.clear();
  if (c.toScript) return EnterScript(c.script, "", sink, error);
  pc_ = c.target;
  return true;
}

PlayStop Player::Run(PlaySink *sink) {
  struct Quiet : PlaySink {
  } quiet;
  if (!sink) sink = &quiet;
  for (;;) {
    // Counts the records this loop takes; expression items and list entries are not counted. With
    // a limit of 5 the sixth record fails.
    if (++steps_ > setup_.maxSteps)
      return Fail(pc_, tr("more than {1} records ran without an end or a choice: an endless loop?", setup_.maxSteps));
    const DisasmRecord *r = RecordAt(pc_);
    if (!r) {
      if (pc_ == static_cast<int32_t>(script_.code.size())) return Fail(pc_, tr("the code ends without an end record"));
      return Fail(pc_, tr("no record starts at {1}", Hex(pc_)));
    }
    visited_[script_.name].insert(pc_);
    int32_t next = r->next;
    int32_t value = 0, after = 0;
    bool empty = false;
    std::string error;
    switch (r->info->code) {
      case OP_SPEAKER:
        text_ = PlayText();
        text_.hasSpeaker = true;
        text_.speaker = Cp932ToUtf8(StringOf(*r, "name"));
        text_.voice = Cp932ToUtf8(StringOf(*r, "voice"));
        text_.offset = pc_;
        inText_ = true;
        break;
      case OP_TEXT:
        // Text without a speaker record before it opens a line of its own; further text records
        // add to it. "Good " and "day" before one line end reach the sink as "Good day".
        if (!inText_) {
          text_ = PlayText();
          text_.offset = pc_;
          inText_ = true;
        }
        text_.text += Cp932ToUtf8(StringOf(*r, "text"));
        break;
      case OP_LINE_END:
        if (!inText_) break;
        inText_ = false;
        sink->Text(text_);
        if (pauseAtText_) {
          // pc_ must be moved on by hand, as the return skips the step at the end of the loop.
          pc_ = next;
          return PlayStop::Text;
        }
        break;
      case OP_PAGE_WAIT: sink->PageEnd(); break;
      case OP_READMARK: {
        int mark = static_cast<int>(FieldOf(*r, "mark"));
        ReadManager_SetRead(mark, 1);
        auto &m = marks_[script_.name];
        m.first.insert(mark);
        m.second = ReadManager_GetSize();
        break;
      }
      case OP_IF:
        if (!Evaluate(next, &value, &empty, &after)) return PlayStop::Error;
        // The condition's items lie between this record and the guarded code, so a true or empty
        // one goes on at after; a false one jumps to the "next" field, which is not the same as
        // r->next.
        pc_ = empty || value != 0 ? after : static_cast<int32_t>(FieldOf(*r, "next"));
        continue;
      case OP_PARAMETER: {
        std::string name;
        uint32_t address = static_cast<uint32_t>(FieldOf(*r, "name"));
        if (!FlagOfName(address, &name)) return Fail(pc_, tr("an assignment names no flag ({1})", Hex(address)));
        // next is the first item of the value, not a record to run, so the play continues at
        // after.
        if (!Evaluate(next, &value, &empty, &after)) return PlayStop::Error;
        if (empty) return Fail(pc_, tr("an assignment to {1} without a value", Cp932ToUtf8(name)));
        SetFlag(name, value);
        pc_ = after;
        continue;
      }
      case OP_GOTO: pc_ = static_cast<int32_t>(FieldOf(*r, "target")); continue;
      case OP_GOTOTEXT:
        // StringOf copies both strings before Load replaces the records that r points into. r is
        // dead after this call, so the loop has to fetch the record at the new pc_.
        if (!EnterScript(StringOf(*r, "file"), StringOf(*r, "second"), sink, &error)) return Fail(pc_, error);
        continue;
      case OP_JUMP_BEGIN:
      case OP_JUMPTEXT_BEGIN:
      case OP_CJUMP_BEGIN:
      case OP_CJUMPTEXT_BEGIN: return OfferChoices(script_.at[pc_] + 1, sink);
      case OP_END: return PlayStop::End;
      case OP_CLEAR: {
        const DisasmRecord *following = RecordAt(next);
        if (following && following->info->code == OP_END) break;  // the end pair shows nothing
        sink->Presentation(PresentationLine(*r));
        break;
      }
      default: {
        std::string line = PresentationLine(*r);
        if (!line.empty()) sink->Presentation(line);
      }
    }
    pc_ = next;
  }
}

}  // namespace tool
