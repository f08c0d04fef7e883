// Every message is a record before it is text: the listener of a compile
// gets each one with its number, severity and the line of the file it
// concerns. (That each record carries the callback's exact bytes is checked
// by the fixture on every compile.)
#include <algorithm>
#include <string>
#include <vector>

#include "core/message_ids.h"
#include "support/fixture.h"

namespace {
struct Expected {
  MessageId id;
  ReportSeverity severity;
  ReportFile file;
  int line;
};

struct Case {
  const char *name;
  const char *script;  // UTF-8
  const char *macro;   // UTF-8, or null for a macro file that is missing
  std::vector<Expected> records;
};

// The compile goes on without macros: a notice about the compile, not a line.
const Expected kNoMacroFile = {MSG_NO_MACRO_FILE_ID, REPORT_NOTICE, REPORT_SCRIPT, -1};
const Expected kCount = {MSG_ERROR_COUNT_ID, REPORT_ERROR, REPORT_SCRIPT, -1};
const Expected kOk = {MSG_COMPILE_OK_ID, REPORT_NOTICE, REPORT_SCRIPT, -1};

const Case kCases[] = {
    {"clean", "文\n", "", {kOk}},
    {"unknown command on the first line", "&NOPE\n", "", {{MSG_UNKNOWN_COMMAND_ID, REPORT_ERROR, REPORT_SCRIPT, 0}, kCount}},
    // Same text as an unknown command, but its own number.
    {"unknown text speed", "\n\n&TEXTSPEED X\n", "",
     {{MSG_TEXTSPEED_UNKNOWN_ID, REPORT_ERROR, REPORT_SCRIPT, 2}, kCount}},
    {"missing macro file", "文\n", nullptr, {kNoMacroFile, kOk}},
    {"notice of a default", "&FONTSIZE\n", "", {{MSG_FONTSIZE_DEFAULT_ID, REPORT_NOTICE, REPORT_SCRIPT, 0}, kOk}},
    // Messages chosen from a table keep their own numbers.
    {"switch without a word", "&CLOCK\n&STATE maybe\n", "",
     {{MSG_CLOCK_TOO_FEW_ID, REPORT_ERROR, REPORT_SCRIPT, 0},
      {MSG_STATE_BAD_PARAMETER_ID, REPORT_ERROR, REPORT_SCRIPT, 1},
      kCount}},
    {"jump lists without a list", "&JUMPTEXT\n&CJUMP\n", "",
     {{MSG_JUMP_COMMAND_ERROR_ID, REPORT_ERROR, REPORT_SCRIPT, 0},
      {MSG_CJUMP_COMMAND_ERROR_ID, REPORT_ERROR, REPORT_SCRIPT, 1},
      kCount}},
    // The macro file's own messages point at its line, not the script's.
    {"definition without =", "文\n", "; macros\r\nMACRO a = x\r\nMACRO b y\r\n",
     {{MSG_MACRO_NO_EQUALS_ID, REPORT_ERROR, REPORT_MACRO_FILE, 2}, kCount}},
    {"undefined macro", "文\n@nothing\n", "MACRO a = x\r\n",
     {{MSG_MACRO_UNDEFINED_ID, REPORT_ERROR, REPORT_SCRIPT, 1},
      {MSG_NOT_A_STATEMENT_ID, REPORT_ERROR, REPORT_SCRIPT, 1},
      kCount}},
};

TEST_F(ScenacTest, RecordsCarryNumberSeverityAndLine) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string macro = c.macro ? c.macro : "";
    if (c.macro) {
      Compile(c.script, &macro);
    } else {
      CompileFile(WriteFile("script.txt", c.script), "no-such.mac");
    }
    ASSERT_EQ(report_.diagnostics.size(), c.records.size());
    for (size_t i = 0; i < c.records.size(); ++i) {
      const RecordedDiagnostic &got = report_.diagnostics[i];
      const Expected &want = c.records[i];
      SCOPED_TRACE("record " + std::to_string(i) + ": " + Utf8(got.formatted));
      EXPECT_EQ(got.id, want.id);
      EXPECT_EQ(got.severity, want.severity);
      EXPECT_EQ(got.span.file, want.file);
      EXPECT_EQ(got.span.line, want.line);
      // A counted error's text is its formatted message without the prefix.
      ASSERT_GE(got.formatted.size(), got.text.size());
      EXPECT_EQ(got.formatted.substr(got.formatted.size() - got.text.size()), got.text);
      if (want.severity == REPORT_NOTICE) {
        EXPECT_EQ(got.formatted, got.text);
      }
    }
  }
}

// A message about a token or an argument points at it in the line as
// written: through a macro or a "$" shortcut at the reference, and at the
// command word when the argument is missing. Its subject is the token's
// text after expansion, which the tool's suggestions look up.
TEST_F(ScenacTest, RecordsPointAtTheTokenTheyConcern) {
  struct Row {
    std::string script;  // UTF-8; the message is about its last line
    MessageId id;
    int column, length;  // bytes of the original CP932 line
    const char *subject;  // UTF-8, "" for none
  } rows[] = {
      {"&NOPE x", MSG_UNKNOWN_COMMAND_ID, 0, 5, "&NOPE"},
      {"&TEXTMODE FAST", MSG_TEXTMODE_UNKNOWN_ID, 10, 4, "FAST"},
      {"&MW はい", MSG_MW_BAD_PARAMETER_ID, 4, 4, "はい"},
      {"&WAIT x", MSG_WAIT_NOT_NUMBER_ID, 6, 1, "x"},
      // Too few: the command word; too many: the first one too many.
      {"&CG", MSG_CG_TOO_FEW_ID, 0, 3, "&CG"},
      {"&GOTO", MSG_GOTO_NO_LABEL_ID, 0, 5, "&GOTO"},
      {"&SCR d 1", MSG_SCR_COUNT_ID, 0, 4, "&SCR"},
      {"&SOUND 1 2", MSG_SOUND_COUNT_ID, 9, 1, "2"},
      {"&FONTSIZE", MSG_FONTSIZE_DEFAULT_ID, 0, 9, "&FONTSIZE"},
      // Flags in either expression compiler, inside a jump list too.
      {"&IF a == 1 THEN &END", MSG_FLAG_NOT_REGISTERED_ID, 4, 1, "a"},
      {"&PARAMETER s = t", MSG_PARAMETER_UNKNOWN_FLAG_ID, 15, 1, "t"},
      {"&CJUMP (\"a\",x,b>1)", MSG_FLAG_NOT_REGISTERED_ID, 14, 1, "b"},
      {"&CJUMP (\"a\",x,1=2)", MSG_COND_BAD_OPERATOR_ID, 15, 2, ""},
      {"&JUMP (\"a\", x)", MSG_LIST_NOT_CLOSED_ID, 6, 5, "(\"a\","},
      {"x:\nx:", MSG_LABEL_DUPLICATE_ID, 0, 2, "x:"},
      {"#春香 (v001 はい", MSG_NO_CLOSING_PAREN_ID, 6, 5, "(v001"},
      {"&SE " + std::string(300, 'a'), MSG_WORD_TOO_LONG_ID, 4, 300, ""},
      // Through expansions: the reference, and what follows keeps its place.
      {"@速さ", MSG_TEXTSPEED_UNKNOWN_ID, 0, 5, "FAST"},
      {"&TEXTMODE @遅", MSG_TEXTMODE_UNKNOWN_ID, 10, 3, "FAST"},
      {"@文字 FAST", MSG_TEXTMODE_UNKNOWN_ID, 6, 4, "FAST"},
      {"文 @nothing", MSG_MACRO_UNDEFINED_ID, 3, 8, "nothing"},
      {"$haru", MSG_CHAR_TOO_FEW_ID, 0, 1, "&CHAR"},
      {"&MW $1", MSG_MW_BAD_PARAMETER_ID, 4, 2, "春香"},
  };
  std::string macros = "MACRO 速さ=&TEXTSPEED FAST\r\nMACRO 遅=FAST\r\nMACRO 文字=&TEXTMODE\r\n";
  for (const Row &row : rows) {
    SCOPED_TRACE(row.script);
    Name_Set(Sjis("春香").c_str(), 1);
    Compile(row.script, &macros);
    const RecordedDiagnostic *got = nullptr;
    for (const RecordedDiagnostic &d : report_.diagnostics)
      if (d.id == row.id && !got) got = &d;
    ASSERT_NE(got, nullptr);
    int lastLine = static_cast<int>(std::count(row.script.begin(), row.script.end(), '\n'));
    EXPECT_EQ(got->span.line, lastLine);
    EXPECT_EQ(got->span.column, row.column);
    EXPECT_EQ(got->span.length, row.length);
    EXPECT_EQ(Utf8(got->subject), row.subject);
  }
}

TEST_F(ScenacTest, AMissingScriptIsOneRecordAboutTheWholeScript) {
  CompileFile("nothing-here.txt", "");
  ASSERT_EQ(report_.diagnostics.size(), 1u);
  EXPECT_EQ(report_.diagnostics[0].id, MSG_FILE_NOT_FOUND_ID);
  EXPECT_EQ(report_.diagnostics[0].span.file, REPORT_SCRIPT);
  EXPECT_EQ(report_.diagnostics[0].span.line, -1);
}

TEST(MessageIds, NamesComeFromTheTable) {
  EXPECT_STREQ(Message_IdName(MSG_UNKNOWN_COMMAND_ID), "UNKNOWN_COMMAND");
  EXPECT_STREQ(Message_IdName(MSG_TABLE_TOO_FEW_ID), "TABLE_TOO_FEW");
  EXPECT_EQ(Message_IdName(0), nullptr);
  EXPECT_EQ(Message_IdName(99999), nullptr);
}
}  // namespace
