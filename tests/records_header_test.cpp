// The public records header against the opcode table it is generated from,
// and its walking helpers against the library's own disassembler.
#include <iterator>
#include <set>
#include <string>

#include "core/disasm.h"
#include "flow/rpn.h"
#include "scenac_records.h"
#include "support/fixture.h"

namespace {
// Names in the opcode table come as a pointer with a length, so they are copied by length here and
// not read up to a NUL.
std::string Name(const char *s, int n) { return std::string(s, static_cast<size_t>(n)); }

// Walks every opcode number below OP_COUNT, gaps included: where the library has no OpInfo, the
// header's entry must have a null name, so both sides agree on which opcodes exist.
TEST(RecordsHeader, EveryKindMatchesTheOpcodeTable) {
  for (int op = 0; op < OP_COUNT; ++op) {
    SCOPED_TRACE("opcode " + std::to_string(op));
    const OpInfo *info = Op_Info(op);
    const ScenacRecordKind &kind = scenac_record_kinds[op];
    if (!info) {
      EXPECT_EQ(kind.name, nullptr);
      continue;
    }
    ASSERT_NE(kind.name, nullptr);
    EXPECT_STREQ(kind.name, info->name);
    EXPECT_EQ(kind.size, info->size);
    // Holds in both directions: a nonzero alternative size must be one the library accepts, and
    // where the header gives 0, the library must not accept 0 as a size.
    EXPECT_EQ(kind.sizeAlt != 0, Op_SizeIsValid(info, kind.sizeAlt));
    // The counts are asserted, not just expected, because the loop below indexes both arrays by
    // the library's count and would run past the header's fields if that had fewer.
    ASSERT_EQ(kind.fieldCount, info->fieldCount);
    for (int i = 0; i < info->fieldCount; ++i) {
      EXPECT_EQ(kind.fields[i].name, Name(info->fields[i].name, info->fields[i].nameLength));
      EXPECT_EQ(kind.fields[i].offset, info->fields[i].offset);
      EXPECT_EQ(kind.fields[i].type, static_cast<int>(info->fields[i].type));
    }
    ASSERT_EQ(kind.stringCount, info->stringCount);
    for (int i = 0; i < info->stringCount; ++i) {
      EXPECT_EQ(kind.strings[i].name, Name(info->strings[i].name, info->strings[i].nameLength));
      EXPECT_EQ(kind.strings[i].lengthOffset, info->strings[i].lengthOffset);
      EXPECT_EQ(kind.strings[i].max, info->strings[i].limit);
    }
  }
  // The check in the loop would also pass if this entry held 0, so the one long form is pinned by
  // name.
  EXPECT_EQ(scenac_record_kinds[OP_SYNC].sizeAlt, OP_SYNC_SIZE_LONG);
}

// The named macros come out of the same loop as the table above; a sample
// of them, the irregular layouts among them, pins the naming scheme.
TEST(RecordsHeader, NamedMacrosGiveTheTableOffsets) {
  const struct {
    long macro;
    int op;
    const char *member;  // a field, or a string's name for its length offset
  } kCases[] = {
      {SCENAC_ITEM_KIND, OP_ITEM, "kind"},          {SCENAC_ITEM_OP, OP_ITEM, "op"},
      {SCENAC_ITEM_NUMBER, OP_ITEM, "number"},      {SCENAC_ITEM_CELL, OP_ITEM, "cell"},
      {SCENAC_IF_NEXT, OP_IF, "next"},              {SCENAC_PARAMETER_NAME, OP_PARAMETER, "name"},
      {SCENAC_GOTO_TARGET, OP_GOTO, "target"},      {SCENAC_JUMP_TARGET, OP_JUMP, "target"},
      {SCENAC_CJUMP_TARGET, OP_CJUMP, "target"},    {SCENAC_JUMPTEXT_TARGET_LENGTH, OP_JUMPTEXT, "target"},
      {SCENAC_GOTOTEXT_FILE_LENGTH, OP_GOTOTEXT, "file"}, {SCENAC_GOTOTEXT_SECOND_LENGTH, OP_GOTOTEXT, "second"},
      {SCENAC_TEXT_TEXT_LENGTH, OP_TEXT, "text"},   {SCENAC_SPEAKER_VOICE_LENGTH, OP_SPEAKER, "voice"},
      {SCENAC_CHAR_NAME1_LENGTH, OP_CHAR, "name1"}, {SCENAC_READMARK_MARK, OP_READMARK, "mark"},
  };
  // A member name is looked up both as a field and as a string. A field gives its own offset,
  // while a string gives the offset of its length field, since the text itself has no fixed place
  // to name.
  for (const auto &c : kCases) {
    SCOPED_TRACE(std::string(Op_Info(c.op)->name) + "." + c.member);
    const OpInfo *info = Op_Info(c.op);
    int field = Op_FieldIndex(info, c.member);
    int string = Op_StringIndex(info, c.member);
    // Without a match both indexes are negative, and the comparison below would read before the
    // start of the strings array.
    ASSERT_TRUE(field >= 0 || string >= 0);
    EXPECT_EQ(c.macro, field >= 0 ? info->fields[field].offset : info->strings[string].lengthOffset);
  }
  EXPECT_EQ(SCENAC_OP_ITEM, OP_ITEM);
  EXPECT_EQ(SCENAC_OP_CJUMPTEXT_SIZE, Op_Info(OP_CJUMPTEXT)->size);
  EXPECT_EQ(SCENAC_OP_CHAR_STRINGS, 3);
  EXPECT_EQ(SCENAC_OP_SYNC_SIZE_ALT, OP_SYNC_SIZE_LONG);
}

TEST(RecordsHeader, ItemKindsAndOperatorsAreTheCompilersOwn) {
  EXPECT_EQ(SCENAC_RPN_NUMBER, RPN_NUMBER);
  EXPECT_EQ(SCENAC_RPN_FLAG, RPN_FLAG);
  EXPECT_EQ(SCENAC_RPN_OPERATOR, RPN_OPERATOR);
  EXPECT_EQ(SCENAC_RPN_END, RPN_END);
  // Exactly the codes the compilers give a precedence, each once.
  const int kHeader[] = {SCENAC_RPN_OP_MUL, SCENAC_RPN_OP_DIV, SCENAC_RPN_OP_MOD, SCENAC_RPN_OP_ADD,
                         SCENAC_RPN_OP_SUB, SCENAC_RPN_OP_GT,  SCENAC_RPN_OP_LT,  SCENAC_RPN_OP_GE,
                         SCENAC_RPN_OP_LE,  SCENAC_RPN_OP_EQ,  SCENAC_RPN_OP_NE,  SCENAC_RPN_OP_AND,
                         SCENAC_RPN_OP_OR};
  // A set drops duplicates, so if two of the 13 macros had the same value, the size check below
  // would see 12 against 13.
  std::set<int> header(std::begin(kHeader), std::end(kHeader)), compiler;
  EXPECT_EQ(header.size(), std::size(kHeader));
  // The compiler's set is found by trying each code from -1 to 255 and keeping those with a
  // precedence of 0 or more. Comparing whole sets then catches an operator missing from the header
  // as well as one the compilers do not know.
  for (int code = -1; code < 256; ++code)
    if (Expr_Precedence(code) >= 0) compiler.insert(code);
  EXPECT_EQ(header, compiler);
  // The set comparison would still pass if header and compiler were renumbered together; these
  // literals pin the numbers themselves.
  EXPECT_EQ(SCENAC_RPN_OP_EQ, 32);
  EXPECT_EQ(SCENAC_RPN_OP_OR, 31);
}

class RecordsWalk : public ScenacTest {};

// The header's walker finds the same records and strings as the library's
// disassembler, and refuses a record cut short instead of reading past it.
TEST_F(RecordsWalk, HelpersWalkCodeAsTheDisassemblerDoes) {
  // The commands are picked for their strings: &CHAR has three, &GOTOTEXT two, and the speaker
  // line and &CJUMPTEXT add further layouts for the walker to step over.
  Compiled c = Compile(
      "&CHAR a b c 1\n#春香 (v1) こんにちは\n&GOTOTEXT next.txt 始め\n&CJUMPTEXT (行く,b.txt,x==1)\n", nullptr, true);
  ASSERT_FALSE(c.records.empty());
  const uint8_t *code = c.code.data();
  int32_t size = static_cast<int32_t>(c.code.size());
  int32_t at = 0;
  for (const Rec &r : c.records) {
    // Each step has to land exactly on the next record the disassembler found, so a wrong size or
    // string length shows at the first record after it. A refusal, -1, fails here too, or after
    // the loop if it comes at the last record.
    ASSERT_EQ(at, r.offset);
    const ScenacRecordKind *kind = scenac_record_kind(code, size, at);
    ASSERT_NE(kind, nullptr);
    // The returned kind points into scenac_record_kinds, so its distance from the start of that
    // array is the opcode.
    EXPECT_EQ(kind - scenac_record_kinds, r.op);
    for (size_t i = 0; i < r.strings.size(); ++i) {
      const char *s = scenac_record_string(code, size, at, static_cast<int>(i));
      // The helper may return null where the disassembler reports an empty string; the two count
      // as equal.
      EXPECT_EQ(s ? std::string(s) : std::string(), r.strings[i]);
    }
    at = scenac_record_next(code, size, at);
  }
  EXPECT_EQ(at, size);
  const Rec &last = c.records.back();
  // The size passed ends three bytes into the last record, so the record no longer fits and the
  // walker must report -1.
  EXPECT_EQ(scenac_record_next(code, last.offset + 3, last.offset), -1);
  const Rec *withString = nullptr;
  for (const Rec &r : c.records)
    if (r.op == OP_GOTOTEXT) withString = &r;
  ASSERT_NE(withString, nullptr);
  // The size member covers only the fixed part of the record, so adding 2 cuts after the "ne" of
  // "next.txt". The length fields are still whole, and only a check of the string against the code
  // size can notice the cut.
  int32_t cut = withString->offset + withString->size + 2;  // inside the file name
  EXPECT_EQ(scenac_record_next(code, cut, withString->offset), -1);
  EXPECT_EQ(scenac_record_string(code, cut, withString->offset, 0), nullptr);
  // The code is whole here, but &GOTOTEXT has only strings 0 and 1, so index 2 is out of range and
  // gives null.
  EXPECT_EQ(scenac_record_string(code, size, withString->offset, 2), nullptr);
}
}  // namespace
