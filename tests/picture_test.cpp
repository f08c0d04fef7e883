// Picture commands: each line with the records it leaves (every field and
// string) and its counted errors, including what stays after an error.
#include "commands/picture.h"

#include "support/expect_records.h"

namespace {
Want Picture(const char *file, int op = OP_CG) { return {op, {{"kind", 5}, {"zero", 0}}, {file}}; }
Want Origin(int64_t origin) { return {OP_CG_ORG, {{"origin", origin}}, {}}; }
Want Scrolled(int64_t option, int64_t number) {
  return {OP_CG_H, {{"option", option}, {"number", number}}, {}};
}
}  // namespace

using PictureTest = CommandTest;
using PictureBufferTest = HandlerTest;

TEST_F(PictureTest, PlainAndBackgroundPictures) {
  const Want sync = SyncRec(), none = PositionRec(0);
  CheckLines({
      LINE_CASE("&CG bg01", {sync, none, Picture("bg01"), DurationRec(750), EffectRec(-1)}),
      LINE_CASE("&cg bg01 abc", {sync, none, Picture("bg01"), DurationRec(750), EffectRec(0)}),
      LINE_CASE("&CG bg01 3 2500", {sync, none, Picture("bg01"), DurationRec(2500), EffectRec(3)}),
      LINE_CASE("&CG bg01 3 fast", {sync, none, Picture("bg01"), DurationRec(750), EffectRec(3)}),
      LINE_CASE("&CG bg01 3 2500 9 9", {sync, none, Picture("bg01"), DurationRec(2500), EffectRec(3)}),
      // A 16-bit duration keeps its low bits; atoi saturates first.
      LINE_CASE("&CG bg01 1 70000", {sync, none, Picture("bg01"), DurationRec(70000 & 0xFFFF), EffectRec(1)}),
      LINE_CASE("&CG bg01 99999999999 99999999999",
                {sync, none, Picture("bg01"), DurationRec(0xFFFF), EffectRec(2147483647)}),
      LINE_CASE("&CG", {}, {"0　&CG コマンドのパラメーターが足りません"}),
      LINE_CASE("&CG_BG bg01", {sync, none, Picture("bg01", OP_CG_BG), DurationRec(750), EffectRec(-1)}),
      // Where &CG takes a word as effect 0, &CG_BG takes it as no effect.
      LINE_CASE("&CG_BG bg01 abc", {sync, none, Picture("bg01", OP_CG_BG), DurationRec(750), EffectRec(-1)}),
      LINE_CASE("&Cg_Bg bg01 7 100", {sync, none, Picture("bg01", OP_CG_BG), DurationRec(100), EffectRec(7)}),
      LINE_CASE("&CG_BG", {}, {"0　&CG_BGコマンドのパラメーターが足りません"}),
  });
}

TEST_F(PictureTest, OriginPictures) {
  const Want none = PositionRec(0);
  CheckLines({
      LINE_CASE("&CG_ORG bg01 c 2", {none, Picture("bg01"), Origin(4), DurationRec(750), EffectRec(2)}),
      LINE_CASE("&cg_org bg01 U", {none, Picture("bg01"), Origin(0), DurationRec(750), EffectRec(-1)}),
      LINE_CASE("&CG_ORG bg01 R word 40", {none, Picture("bg01"), Origin(3), DurationRec(40), EffectRec(0)}),
      LINE_CASE("&CG_ORG bg01 x", {none, Picture("bg01")}, {"0　&CG_Org : 存在しないオプションです"}),
      LINE_CASE("&CG_ORG bg01 cb", {none, Picture("bg01")}, {"0　&CG_Org : 存在しないオプションです"}),
      LINE_CASE("&CG_ORG bg01", {}, {"0　&cg_org : パラメータの数が少なすぎます"}),
  });
}

TEST_F(PictureTest, ScrolledPictures) {
  const Want sync = SyncRec(), none = PositionRec(0);
  CheckLines({
      LINE_CASE("&CG_H bg01 bu", {sync, none, Picture("bg01"), Scrolled(1, 2500)}),
      LINE_CASE("&CG_H bg01 TD 750", {sync, none, Picture("bg01"), Scrolled(0, 750)}),
      LINE_CASE("&CG_H bg01 Td slow", {sync, none, Picture("bg01"), Scrolled(0, 2500)}),
      LINE_CASE("&CG_H bg01 TD 70000", {sync, none, Picture("bg01"), Scrolled(0, 70000 & 0xFFFF)}),
      // A missing or unknown option leaves a zero record 44 behind.
      LINE_CASE("&CG_H bg01", {sync, none, Picture("bg01"), Scrolled(0, 0)}, {"0　存在しないオプションです"}),
      LINE_CASE("&CG_H bg01 LR 100", {sync, none, Picture("bg01"), Scrolled(0, 0)},
                {"0　存在しないオプションです"}),
      LINE_CASE("&CG_H", {}, {"0　&CG コマンドのパラメーターが足りません"}),
  });
}

// A full buffer refuses records silently: no payload and no file name for a
// record that was not added, and &CG_H stops after a refused record 44.
TEST_F(PictureBufferTest, ARefusedPictureRecordTakesNoFileName) {
  Fill(4 + 6 + 10);  // records 64 and 5 fit, record 2 needs one byte more
  Line("&CG bg01 3 200");
  Cmd_CG();
  EXPECT_EQ(Code_Used(), CODE_BUFFER_SIZE - 10 + 6);  // 39 still fits, 60 does not
  EXPECT_TRUE(messages_.empty()) << Utf8(messages_[0]);
}

TEST_F(PictureBufferTest, ScrolledPictureStopsAfterARefusedRecord44) {
  Fill(4 + 6 + 10 + 5 + 8);  // everything up to the file name fits; record 44 does not
  Line("&CG_H bg01 XX");
  Cmd_CG_H();
  EXPECT_EQ(Code_Used(), CODE_BUFFER_SIZE - 8);
  EXPECT_TRUE(messages_.empty()) << Utf8(messages_[0]);  // the unknown option was never examined
}
