// Both expression compilers: postfix order under the one-pop rule, every
// operator code, item records with flag cells the engine can follow, the
// error messages and the 50-item limit.
#include <string>
#include <vector>

#include "flow_helpers.h"

using flowtest::Errors;
using flowtest::IndexOf;
using flowtest::Low32;
using flowtest::Postfix;

namespace {
const std::vector<std::string> kFlags = {"a", "b", "c", "d", "x", "y", "z", "a_b", "flag"};

struct PostfixCase {
  const char *expression;
  const char *postfix;
  std::vector<std::string> errors;
};
}  // namespace

class ExprTest : public ScenacTest {
 protected:
  void SetUp() override {
    ScenacTest::SetUp();
    for (const std::string &name : kFlags) ASSERT_NE(Flag_Add(name.c_str()), 0);
  }

  // Compiles one line and returns the postfix text of the first chain
  // after the record of kind op.
  std::string ChainAfter(const std::string &line, int op, Compiled *out) {
    *out = Compile(line + "\n");
    int at = IndexOf(*out, op);
    return at < 0 ? "no record" : Postfix(*out, at + 1, kFlags);
  }
};

TEST_F(ExprTest, TokenExpressionsCompileToPostfixByTheOnePopRule) {
  const PostfixCase cases[] = {
      {"1 + 2 * 3", "1 2 3 * +", {}},
      {"a * b + c", "a b * c +", {}},
      {"a * b * c", "a b * c *", {}},
      {"a - b * c + d", "a b c * d + -", {}},
      {"x == 1 && y > 2 || z", "x 1 == y 2 > z || &&", {}},
      {"a / b % c", "a b / c %", {}},
      {"a < b >= c <= d", "a b < c >= d <=", {}},
      {"a != b > c", "a b c > !=", {}},
      {"", "", {}},
      {"007", "7", {}},
      {"- 5", "5 -", {}},
      // Tokens end at spaces only: these are single tokens.
      {"-5", "-", {}},
      {"1+2", "1", {}},
      {"q + 1", "null 1 +", {"qフラグが登録されていません"}},
      {"a b", "a", {"存在しない演算子などを使用しています\n"}},
      {"a = 1", "a", {"存在しない演算子などを使用しています\n"}},
  };
  for (const PostfixCase &k : cases) {
    Compiled c;
    std::string line = std::string("&IF ") + k.expression + " THEN &WAIT 1";
    EXPECT_EQ(ChainAfter(line, OP_IF, &c), k.postfix) << line << "\n" << c.listing;
    EXPECT_EQ(Errors(c), k.errors) << line;
    EXPECT_NE(IndexOf(c, OP_WAIT), -1) << line;
  }
}

TEST_F(ExprTest, CharacterConditionsCompileToTheSameItems) {
  const PostfixCase cases[] = {
      {"", "", {}},
      {"a==1", "a 1 ==", {}},
      {"a!=1", "a 1 !=", {}},
      {"a>=1&&b<2", "a 1 >= b 2 < &&", {}},
      {"x==1&&y>2||z", "x 1 == y 2 > z || &&", {}},
      {"a-b*c+d", "a b c * d + -", {}},
      {"a/b%c<=d>c", "a b / c % d <= c >", {}},
      {"a_b+007", "a_b 7 +", {}},
      {"flag1==1", "flag", {"存在しない演算子などを使用しています"}},
      {"a=1", "a", {"存在しない演算子などを使用しています"}},
      {"12ab", "12", {"存在しない演算子などを使用しています"}},
      {"(a)", "", {"存在しない演算子などを使用しています"}},
      {"あ==1", "", {"存在しない演算子などを使用しています"}},
      // A name that is no flag is reported, as the token compiler does.
      {"q==1", "null 1 ==", {"qフラグが登録されていません"}},
  };
  for (const PostfixCase &k : cases) {
    Compiled c;
    std::string line = std::string("&CJUMP (go,lab,") + k.expression + ")";
    EXPECT_EQ(ChainAfter(line, OP_CJUMP, &c), k.postfix) << line << "\n" << c.listing;
    EXPECT_EQ(Errors(c), k.errors) << line;
    EXPECT_NE(IndexOf(c, OP_CJUMP_END), -1) << line;
  }
}

TEST_F(ExprTest, ItemRecordsCarryFlagCellsTheEngineCanWriteThrough) {
  Compiled c = Compile("&IF a == 7 THEN &WAIT 1\n&CJUMP (go,lab,b>2)\n");
  ASSERT_NE(c.result, nullptr) << c.listing;
  int first = IndexOf(c, OP_IF) + 1;
  struct Want {
    int64_t kind, op, number;
    const char *flag;
  } want[] = {{2, 0, 0, "a"}, {1, 0, 7, nullptr}, {3, 32, 0, nullptr}, {-1, 0, 0, nullptr}};
  for (int i = 0; i < 4; ++i) {
    const Rec &r = c.records[static_cast<size_t>(first + i)];
    ASSERT_EQ(r.op, OP_ITEM);
    EXPECT_EQ(r.size, 16);
    EXPECT_EQ(r.F("kind"), want[i].kind) << i;
    EXPECT_EQ(r.F("op"), want[i].op) << i;
    EXPECT_EQ(r.F("number"), want[i].number) << i;
    EXPECT_EQ(r.F("cell"), want[i].flag ? Low32(Flag_GetVal(want[i].flag)) : 0u) << i;
  }
  // The end record's kind is 0xFFFF in the raw bytes.
  const Rec &end = c.records[static_cast<size_t>(first + 3)];
  EXPECT_EQ(c.code[static_cast<size_t>(end.offset) + 4], 0xFF);
  EXPECT_EQ(c.code[static_cast<size_t>(end.offset) + 5], 0xFF);

  // What the engine does: follow the 32-bit address and write the flag.
  for (const char *name : {"a", "b"}) {
    int at = -1;
    for (size_t i = 0; i < c.records.size(); ++i)
      if (c.records[i].op == OP_ITEM && c.records[i].F("kind") == 2 &&
          c.records[i].F("cell") == Low32(Flag_GetVal(name)))
        at = static_cast<int>(i);
    ASSERT_NE(at, -1) << name;
    int32_t *cell =
        reinterpret_cast<int32_t *>(static_cast<uintptr_t>(c.records[static_cast<size_t>(at)].F("cell")));
    *cell = 4242;
    EXPECT_EQ(*Flag_GetVal(name), 4242) << name;
  }
}

TEST_F(ExprTest, ExpressionsBeyondFiftyItemsAreCutAndReported) {
  // 30 numbers and 29 operators: 59 items and the end would not fit.
  std::string tokens = "1";
  std::string chars = "1";
  for (int i = 0; i < 29; ++i) {
    tokens += " + 1";
    chars += "+1";
  }
  for (const std::string &line :
       {"&IF " + tokens + " THEN &WAIT 1", "&PARAMETER r = " + tokens, "&CJUMP (go,lab," + chars + ")"}) {
    Compiled c = Compile(line + "\n");
    EXPECT_EQ(Errors(c), std::vector<std::string>{"式の項目が多すぎます(49個まで)"}) << line;
    int items = 0;
    int ends = 0;
    for (const Rec &r : c.records) {
      items += r.op == OP_ITEM;
      ends += r.op == OP_ITEM && r.F("kind") == -1;
    }
    EXPECT_EQ(items, 50) << line;
    EXPECT_EQ(ends, 1) << line;
  }
}

TEST_F(ExprTest, OperatorStackOverflowDropsOperatorsWithinBounds) {
  // Rising precedence pushes; each round of six leaves five more operators
  // on the stack, so ten rounds pass its 50 entries.
  std::string ops;
  for (int i = 0; i < 10; ++i) ops += " || && == < + *";
  Compiled c = Compile("&IF 1" + ops + " THEN &WAIT 1\n");
  std::vector<std::string> errors = Errors(c);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], "スタックオーバーです");
  int items = 0;
  for (const Rec &r : c.records) items += r.op == OP_ITEM;
  EXPECT_LE(items, 50);
  EXPECT_NE(IndexOf(c, OP_WAIT), -1);
}
