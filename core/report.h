// What a compile reports besides its code: every diagnostic as a record, and
// what it saw on each line (labels, jumps, macros, flags, text, assets), so a
// host can build one model of the script from the compile itself instead of
// reading the script again. Nothing is reported while no listener is set,
// and the exported message callback is unchanged: it is one formatter of
// the diagnostic records.
#pragma once
#include <cstddef>
#include <cstdint>

// Where a report points. line: zero-based line of the file (-1: no line,
// e.g. the closing error count). column/length: a byte span in that line's
// original text, before macro expansion and "$" shortcuts; a token that came
// out of an expansion points at the reference that produced it. column -1:
// the whole line.
enum ReportFile : uint8_t { REPORT_SCRIPT = 0, REPORT_MACRO_FILE = 1 };
struct ReportSpan {
  ReportFile file;
  int32_t line;
  int32_t column;
  int32_t length;
};

enum ReportSeverity : uint8_t { REPORT_ERROR = 0, REPORT_NOTICE = 1 };
struct DiagnosticRecord {
  ReportSeverity severity;
  ReportSpan span;
  int32_t id;             // the message's stable id (see core/message_ids.h)
  const char *text;       // the message text in CP932, without the line prefix
  const char *formatted;  // the exact bytes the exported callback is given
  // What the message is about, in CP932 as the line has it after macros
  // (the unknown command's word, the flag's name...), or null.
  const char *subject;
};

// How a line names a label of the same script.
enum LabelRefKind : uint8_t {
  LABELREF_GOTO = 0,     // &GOTO
  LABELREF_IF_THEN = 1,  // &IF ... THEN label
  LABELREF_JUMP = 2,     // a choice of &JUMP
  LABELREF_CJUMP = 3,    // a choice of &CJUMP
};
// How a line names another scenario file.
enum ScriptRefKind : uint8_t { SCRIPTREF_GOTOTEXT = 0, SCRIPTREF_JUMPTEXT = 1, SCRIPTREF_CJUMPTEXT = 2 };
enum FlagAccess : uint8_t { FLAG_REGISTERED = 0, FLAG_READ = 1, FLAG_WRITTEN = 2 };
enum AssetKind : uint8_t {
  ASSET_PICTURE = 0,
  ASSET_BACKGROUND = 1,
  ASSET_FACE = 2,  // a character picture
  ASSET_SOUND = 3,
  ASSET_SOUND_EFFECT = 4,
  ASSET_VOICE = 5,
  ASSET_MUSIC = 6,  // a music number
  ASSET_WINDOW = 7,
  ASSET_OBJECT = 8,
  ASSET_TABLE = 9,
  ASSET_OTHER = 10,
};

// What an editor colours in a line, as the compile read it.
enum SeenKind : uint8_t {
  SEEN_SPEAKER = 0,  // the speaker's name after "#" (and its "0")
  SEEN_VOICE = 1,    // the voice file inside a speaker line's "(...)"
  SEEN_BREAK = 2,    // a break mark "$e" in text
  SEEN_COLOUR = 3,   // an inline "&color" with its value
  SEEN_COMMENT = 4,  // a comment line, or the rest of a line from its ";"
};

// One choice of a jump list, or the single target of a jump.
struct LabelRefReport {
  const char *label;  // CP932, as written
  ReportSpan at;      // the label's name in the line
  LabelRefKind kind;
  int32_t recordOffset;     // code offset of the record whose target it is
  const char *choiceText;   // the choice's text, or null
  const char *condition;    // a conditional choice's condition as written, or null
};

// A reference to another scenario file: a jump, or a choice of a jump list.
struct ScriptRefReport {
  const char *script;      // CP932, as written
  const char *label;       // the label in it (&GOTOTEXT's second name), or null
  ReportSpan at;           // the script's name in the line
  ReportSpan labelAt;      // the label's name in the line (column -1 without one)
  ScriptRefKind kind;
  const char *choiceText;  // the choice's text, or null
  const char *condition;   // a conditional choice's condition, or the &IF guarding a &GOTOTEXT; or null
};

struct TextReport {
  ReportSpan at;             // the whole text line
  const char *speaker;       // CP932, or null for narration
  // The speaker's name as the line wrote it was this many bytes: more than
  // the speaker's own when the word was too long for one token, its rest
  // then being read as text.
  int32_t speakerLength;
  const char *voice;         // the voice file, or null
  const char *const *pieces; // the text pieces as written into the code
  int32_t pieceCount;
  int32_t page;              // pages counted from 0 by the empty lines before
  int32_t readMark;          // the read-mark number of the page it is on
  int32_t codeOffset;        // code offset of its first record
};

// What a listener reads, for the reports a reader may not need: each costs
// the compile work of its own (a walk of a text line's records, a copy of a
// macro's name, a place in the line), which a listener that leaves it out
// is spared. Everything else is always reported.
enum ReportWants : uint32_t {
  REPORT_WANTS_NARRATION = 1u << 0,        // TextLine of lines without a speaker
  REPORT_WANTS_TEXT_PIECES = 1u << 1,      // TextReport::pieces (else none, pieceCount 0)
  REPORT_WANTS_EXPANDED_MACROS = 1u << 2,  // MacroUsed of references that expanded
  REPORT_WANTS_TOKENS = 1u << 3,           // TokenSeen
  REPORT_WANTS_ASSETS = 1u << 4,           // AssetNamed
  REPORT_WANTS_LINES = 1u << 5,            // LineCode and PageEnded
  REPORT_WANTS_COMMAND_PLACES = 1u << 6,   // CommandSeen's nameAt (else the whole line)
  REPORT_WANTS_ALL = 0xFFFFFFFFu,
};

// The hooks a host overrides; every default does nothing. Strings are valid
// only during the call.
class CompileListener {
 public:
  // Asked when the listener is set and when a compile starts; the answer
  // holds for the whole compile.
  virtual uint32_t Wants() const { return REPORT_WANTS_ALL; }
  virtual void Diagnostic(const DiagnosticRecord &) {}
  virtual void LabelDefined(const char *name, ReportSpan at, int32_t codeOffset) {}
  virtual void LabelReferenced(const LabelRefReport &) {}
  virtual void ScriptReferenced(const ScriptRefReport &) {}
  // nameAt: the name in its line of the macro file.
  virtual void MacroDefined(const char *name, const char *body, ReportSpan nameAt) {}
  virtual void MacroUsed(const char *name, ReportSpan at, const char *expansion) {}
  virtual void FlagUsed(const char *name, ReportSpan at, FlagAccess access) {}
  virtual void TextLine(const TextReport &) {}
  virtual void AssetNamed(AssetKind kind, const char *name, ReportSpan at) {}
  // A page ends at this empty line, with the read mark it wrote.
  virtual void PageEnded(int32_t line, int32_t readMark) {}
  // The command a line starts with (its index in the command table).
  virtual void CommandSeen(int32_t command, ReportSpan nameAt) {}
  // The code a source line wrote: [begin, end) offsets in the code buffer.
  virtual void LineCode(int32_t line, int32_t begin, int32_t end) {}
  virtual void TokenSeen(SeenKind kind, ReportSpan at) {}

 protected:
  ~CompileListener() = default;
};

// Sets the listener of the following compiles (null: none). The passes ask
// for it with Compile_Listener() (core/session.h) before they work out what
// to report.
void Compile_SetListener(CompileListener *listener);
// A compile starts: what its listener wants is asked again.
void Report_ReadWants();

// Helpers for the passes that report, called only while a listener is set.
// The current line as a whole.
ReportSpan Report_Line();
// Where bytes [offset, offset + length) of the rewritten line (after macros
// and "$" shortcuts) stand in the original line; what an expansion wrote
// points at its reference. The whole line when it is not known.
ReportSpan Report_Rewritten(size_t offset, size_t length);
// A token of the line, or length bytes of its text from at.
struct Token;
ReportSpan Report_Token(const Token *token);
ReportSpan Report_TokenPart(const Token *token, const char *at, size_t length);
// For a name copied out of the line (an argument of a list, a record's
// string): its next occurrence in the rewritten line, mapped as above. A
// name written twice maps to each place in turn.
ReportSpan Report_Find(const char *text, size_t length);
ReportSpan Report_FindText(const char *text);
void Report_Seen(SeenKind kind, ReportSpan at);
// A line that starts with ";" is a comment as a whole.
void Report_CommentLine();
// The condition of the &IF whose guarded statement is being compiled (null
// outside one): a &GOTO there is reported as guarded by it.
void Report_SetGuard(const char *condition);
void Report_LabelRef(LabelRefKind kind, const char *label, ReportSpan at, const uint8_t *record, const char *text,
                     const char *condition);
void Report_ScriptRef(ScriptRefKind kind, const char *script, ReportSpan at, const char *label, ReportSpan labelAt,
                      const char *text, const char *condition);
// A command's argument names an asset: reported where the argument stands,
// when its record kept the string (stored: what the string's append gave;
// an empty name names nothing).
void Report_Asset(AssetKind kind, int stored, const Token *token);
void Report_AssetAt(AssetKind kind, int stored, const char *name, ReportSpan at);
// A narration (speaker null) or speaker line wrote its records from begin:
// reports it with the text pieces and the voice those records hold.
void Report_TextLine(int32_t begin, const char *speaker, size_t speakerLength = 0);
// A source line is compiled: reports the code it wrote from begin.
void Report_LineDone(int32_t begin);
