// Game screen commands: screen modes, display switches, tables and plans.
#include "support/expect_records.h"

namespace {
// Each helper builds one expected record: the opcode, its numeric fields by name, then its strings
// in the order they are stored.
Want ScreenMode(int64_t mode) { return {OP_SJ, {{"mode", mode}}, {}}; }
Want Clock(int64_t on) { return {OP_CLOCK, {{"on", on}}, {}}; }
Want State(int64_t on) { return {OP_STATE, {{"on", on}}, {}}; }
Want ItemList(int64_t on) { return {OP_ITEMLIST, {{"on", on}}, {}}; }
Want Table(const char *name) { return {OP_TABLE, {}, {name}}; }
Want Plan() { return {OP_PLAN, {}, {}}; }
}  // namespace

using ScreensTest = CommandTest;

TEST_F(ScreensTest, GameScreenCommandLines) {
  // Shared by the three refused &SJ lines. "&SJ sunset 3" expects no records at all, so an unknown
  // mode also keeps the number after it from being written as an effect record.
  const std::string noMode = "0　&MODE:存在しないモードです";
  // The three switches share a pattern: an unknown word reports an error but still writes a record
  // with 0, while a missing argument reports an error and writes nothing.
  CheckLines({
      LINE_CASE("&SJ title", {ScreenMode(0)}),
      // A number after the mode goes first, as an effect record.
      LINE_CASE("&SJ DAY 3", {EffectRec(3), ScreenMode(6)}),
      LINE_CASE("&SJ END x", {EffectRec(0), ScreenMode(7)}),  // a word reads as 0
      LINE_CASE("&SJ hearth 70000", {EffectRec(70000), ScreenMode(1)}),
      LINE_CASE("&SJ 5", {}, {noMode}),
      LINE_CASE("&SJ", {}, {noMode}),
      LINE_CASE("&SJ sunset 3", {}, {noMode}),

      LINE_CASE("&CLOCK ON", {Clock(1)}),
      LINE_CASE("&CLOCK Off extra", {Clock(0)}),
      LINE_CASE("&CLOCK maybe", {Clock(0)}, {"0　&CLOCK : 存在しないパラメータです"}),
      LINE_CASE("&CLOCK", {}, {"0　&CLOCK : パラメータが少なすぎます"}),

      LINE_CASE("&STATE on", {State(1)}),
      LINE_CASE("&STATE x", {State(0)}, {"0　&STATE : 存在しないパラメータです"}),
      LINE_CASE("&STATE", {}, {"0　&STATE : パラメータが少なすぎます"}),

      LINE_CASE("&ITEMLIST ON", {ItemList(1)}),
      LINE_CASE("&ItemList off", {ItemList(0)}),
      LINE_CASE("&ITEMLIST x", {ItemList(0)}, {"0　&ItemList : 存在しないパラメータです"}),
      LINE_CASE("&ITEMLIST", {}, {"0　&ItemList : パラメータが少なすぎます"}),

      LINE_CASE("&TABLE list01 more", {Table("list01")}),
      LINE_CASE("&TABLE", {}, {"0　&TABLE : パラメータが少なすぎます"}),

      LINE_CASE("&PLAN extra words", {Plan()}),
  });
}

TEST_F(ScenacTest, TableNameFollowsItsRecordWithItsLength) {
  Compiled c = Compile("&TABLE list01");
  ASSERT_FALSE(c.records.empty());
  // The stored length counts the NUL: six letters and one byte more.
  EXPECT_EQ(c.records[0].stringLengths, std::vector<int>{7});
  // The name starts at byte 6, right after the fixed part. Giving the length 7 keeps the NUL in
  // the comparison, which a plain C string would drop.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.code.data()) + 6, 7), std::string("list01\0", 7));
}
