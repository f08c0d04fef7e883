// Every message is a record before it is text: the listener of a compile
// gets each one with its number, severity and the line of the file it
// concerns. (That each record carries the callback's exact bytes is checked
// by the fixture on every compile.)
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
      EXPECT_EQ(got.span.column, -1);
      // A counted error's text is its formatted message without the prefix.
      ASSERT_GE(got.formatted.size(), got.text.size());
      EXPECT_EQ(got.formatted.substr(got.formatted.size() - got.text.size()), got.text);
      if (want.severity == REPORT_NOTICE) {
        EXPECT_EQ(got.formatted, got.text);
      }
    }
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
