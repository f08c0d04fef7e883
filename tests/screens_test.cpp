// Game screen commands: screen modes, display switches, tables and plans.
#include "support/command_lines.h"

TEST_F(ScenacTest, GameScreenCommandLines) {
  const LineCase cases[] = {
      {"&SJ title", {{43, {0}, {}}}},
      {"&SJ DAY 3", {{60, {3}, {}}, {43, {6}, {}}}},
      {"&SJ END x", {{60, {0}, {}}, {43, {7}, {}}}},  // a word reads as 0
      {"&SJ hearth 70000", {{60, {70000}, {}}, {43, {1}, {}}}},
      {"&SJ 5", {}, "&MODE:存在しないモードです"},
      {"&SJ", {}, "&MODE:存在しないモードです"},
      {"&SJ sunset 3", {}, "&MODE:存在しないモードです"},

      {"&CLOCK ON", {{62, {1}, {}}}},
      {"&CLOCK Off extra", {{62, {0}, {}}}},
      {"&CLOCK maybe", {{62, {0}, {}}}, "&CLOCK : 存在しないパラメータです"},
      {"&CLOCK", {}, "&CLOCK : パラメータが少なすぎます"},

      {"&STATE on", {{70, {1}, {}}}},
      {"&STATE x", {{70, {0}, {}}}, "&STATE : 存在しないパラメータです"},
      {"&STATE", {}, "&STATE : パラメータが少なすぎます"},

      {"&ITEMLIST ON", {{72, {1}, {}}}},
      {"&ItemList off", {{72, {0}, {}}}},
      {"&ITEMLIST x", {{72, {0}, {}}}, "&ItemList : 存在しないパラメータです"},
      {"&ITEMLIST", {}, "&ItemList : パラメータが少なすぎます"},

      {"&TABLE list01 more", {{68, {}, {"list01"}}}},
      {"&TABLE", {}, "&TABLE : パラメータが少なすぎます"},

      {"&PLAN extra words", {{69, {}, {}}}},
  };
  for (const LineCase &k : cases) EXPECT_TRUE(LineCompiles(Compile(k.line), k));
}

TEST_F(ScenacTest, TableNameFollowsItsRecordWithItsLength) {
  Compiled c = Compile("&TABLE list01");
  ASSERT_FALSE(c.records.empty());
  EXPECT_EQ(c.records[0].stringLengths, std::vector<int>{7});
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.code.data()) + 6, 7), std::string("list01\0", 7));
}
