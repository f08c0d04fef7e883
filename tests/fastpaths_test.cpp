// The short cuts taken for speed: the line copy in one piece (a line with no
// carriage return, or one at its end) and the skipped expansion and cut
// passes must give what the character-by-character passes give.
#include <cstring>
#include <string>

#include "source/preprocess.h"
#include "support/fixture.h"

namespace {
// With room 0 the line is scanned byte by byte; with the whole string's
// room, sixteen bytes at a time where they can be: both must agree.
std::string PreWithRoom(const std::string &line, size_t room) {
  char buffer[LINE_BUFFER_SIZE];
  int n = Line_Preprocess(line.c_str(), room, buffer);
  EXPECT_EQ(static_cast<size_t>(n), strlen(buffer)) << line;
  return std::string(buffer) + "|" + std::to_string(Line_SourceLength());
}

std::string Pre(const std::string &line) {
  std::string bytewise = PreWithRoom(line, 0);
  EXPECT_EQ(PreWithRoom(line, line.size() + 1), bytewise) << line;
  return bytewise.substr(0, bytewise.rfind('|'));
}

TEST_F(ScenacTest, LineCopyInOnePieceMatchesTheCharacterWalk) {
  const std::string a2047(2047, 'a'), a3000(3000, 'a');
  struct Case {
    std::string line, want;
  } cases[] = {
      {"plain words\r\nnext", "plain words"},     // the carriage return that ends the line
      {"plain words\nnext", "plain words"},       // none
      {"a\rb\r\n", "ab"},                         // one inside: the walk
      {"ab\r\r\n", "ab"},                         // two at the end
      {"\x82\r\nx", "\x82\r"},                    // a lead byte takes the carriage return as its trail
      {"\x82\nx", "\x82\nx"},                    // and the line feed too: the line goes on
      {"\x82\x82\nx", "\x82\x82"},                // a lead-range trail byte: the line feed ends it
      {"\x82\x82\x82\nx", "\x82\x82\x82\nx"},    // the third lead byte takes the line feed
      {"ab\x82", "ab\x82"},                       // a lead byte before the NUL stands alone
      {"x\x83@y", "x\x83@y"},                     // "@" as a trail byte is no macro
      {"semi;colon\r\n", "semi"},                 // a cut without any expansion
      {a3000 + "\r\n", a2047},                    // cut at the buffer, as the walk cuts it
      {std::string(2046, 'a') + "\x82\xA0\r\n", std::string(2046, 'a')},  // never half a character
  };
  for (const Case &k : cases) EXPECT_EQ(Pre(k.line), k.want) << k.line.size() << " bytes: " << k.line.substr(0, 20);
}

// Every special byte at every place around the 16-byte steps, with a
// lead-byte run before it of every parity, and a marked next line that the
// scan must not see.
TEST_F(ScenacTest, TheWideLineScanFindsWhatTheByteScanFinds) {
  const char specials[] = {'\n', '\r', '@', '$', ';', '\x82'};
  for (size_t at = 0; at < 40; ++at)
    for (char c : specials)
      for (size_t leads = 0; leads <= 3 && leads <= at; ++leads) {
        std::string line(at, 'a');
        line.replace(at - leads, leads, leads, '\x82');
        line += c;
        line += std::string(20, 'b') + "\r\n@$;next\n";
        Pre(line);  // compares both scans
        Pre(line.substr(0, at + 1));  // the text's end right behind it
      }
}

TEST_F(ScenacTest, AnOverlongLineIsReportedOnceWhicheverCopyTakesIt) {
  for (const std::string &tail : {std::string("\r\n"), std::string("\r\r\n")}) {
    Compiled c = Compile(std::string(3000, 'a') + tail + "&END\n");
    ASSERT_EQ(c.errors.size(), 2u) << tail.size();  // the line, then the count
    EXPECT_NE(c.errors[0].find("行が長すぎます"), std::string::npos) << c.errors[0];
  }
}
}  // namespace

namespace {
// Token memory of a large compile is kept for the next one: compiles after
// it, large or small, must give exactly the code a first compile gives.
TEST_F(ScenacTest, CompilesAfterALargeOneGiveTheSameCode) {
  std::string large, small = "短い行 です\r\n#話者 はい\r\n";
  for (int i = 0; i < 6000; ++i)
    large += "行" + std::to_string(i) + " の 言葉 が 続く\r\n#話者" + std::to_string(i % 7) + " 返事\r\n\r\n";
  Compiled firstSmall = Compile(small);
  Compiled first = Compile(large);
  ASSERT_TRUE(first.result) << (first.errors.empty() ? "" : first.errors[0]);
  ASSERT_GT(first.code.size(), 200000u);
  Compiled again = Compile(large);
  Compiled afterSmall = Compile(small);
  EXPECT_EQ(again.code, first.code);
  EXPECT_EQ(afterSmall.code, firstSmall.code);
}
}  // namespace
