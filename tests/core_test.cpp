#include "support/fixture.h"

TEST_F(ScenacTest, EmptySourceWritesOnlyTheEndRecords) {
  Compiled c = Compile("");
  EXPECT_NE(c.result, nullptr);
  EXPECT_TRUE(OpsAre(c, {OP_CLEAR, OP_END}));
}
