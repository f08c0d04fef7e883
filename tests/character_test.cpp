// Character commands: the position words, &CHAR's names and position in
// every shape of line, &CHARCLEAR, and the "$" shortcut that writes &CHAR.
#include "commands/character.h"

#include <string>

#include "support/expect_records.h"

namespace {
// Record 4; the strings are name 1, name 2 and name 3 in code order.
Want Character(int64_t position, std::string name1, std::string name2, std::string name3 = "") {
  return {OP_CHAR, {{"position", position}}, {name1, name2, name3}};
}
}  // namespace

using CharacterTest = CommandTest;
using CharacterBufferTest = HandlerTest;

TEST(CharacterPosition, WordsAndCodes) {
  struct {
    const char *word;
    int code;
  } cases[] = {{"l", 1},  {"L", 1},   {"r", 2},    {"R", 2},     {"c", 3}, {"C", 3},
               {"cb", 4}, {"CB", 4},  {"cB", 4},   {"b", 5},     {"B", 5}, {"", -1},
               {"x", -1}, {"lr", -1}, {"cbx", -1}, {"left", -1}, {"1", -1}};
  for (const auto &k : cases) EXPECT_EQ(Char_ParsePosition(k.word), k.code) << k.word;
}

TEST_F(CharacterTest, NamesAndPositions) {
  const Want sync = SyncRec();
  CheckLines({
      LINE_CASE("&CHAR a b", {sync, Character(6, "a", "b")}),
      LINE_CASE("&CHAR a b l", {sync, Character(1, "a", "b")}),
      LINE_CASE("&char a b CB", {sync, Character(4, "a", "b")}),
      LINE_CASE("&CHAR a b face", {sync, Character(6, "a", "b", "face")}),
      LINE_CASE("&CHAR a b face r", {sync, Character(2, "a", "b", "face")}),
      LINE_CASE("&CHAR a b face left", {sync, Character(6, "a", "b", "face")}),
      LINE_CASE("&CHAR a b l 100", {sync, Character(1, "a", "b")}),
      LINE_CASE("&CHAR a b l r", {sync, Character(1, "a", "b")}),
      LINE_CASE("&CHAR a b 100", {sync, Character(6, "a", "b")}),
      // A number right after name 2 ends the line, however long it is.
      LINE_CASE("&CHAR a b 100 x y z", {sync, Character(6, "a", "b")}),
      // With three words the first is always name 3, even a position word.
      LINE_CASE("&CHAR a b face x 5", {sync, Character(0xFFFF, "a", "b", "face")}),
      LINE_CASE("&CHAR a b l c 5", {sync, Character(3, "a", "b", "l")}),
      // Four or more words: nothing more is written, and nothing is said.
      LINE_CASE("&CHAR a b w x y z", {sync, Character(0, "a", "b")}),
      LINE_CASE("&CHAR 立ち絵 表情 顔 c", {sync, Character(3, "立ち絵", "表情", "顔")}),
      LINE_CASE("&CHAR a", {}, {"0　&CHARコマンドのパラメーターが足りません"}),
      LINE_CASE("&CHAR", {}, {"0　&CHARコマンドのパラメーターが足りません"}),
  });
}

TEST_F(CharacterTest, NamesBeyondTheirLimitAreRefusedAndTheLineGoesOn) {
  const std::string n254(254, 'n'), n255(255, 'n'), n259(259, 'f');
  std::string line1 = "&CHAR " + n255 + " b " + n259;
  std::string line2 = "&CHAR a " + n255 + " r";
  std::string line3 = "&CHAR " + n254 + " " + n254 + " " + n259 + " c";
  CheckLines({
      LINE_CASE(line1, {SyncRec(), Character(6, "", "b", n259)}, {"0　指定した文字列が長すぎます " + n255}),
      LINE_CASE(line2, {SyncRec(), Character(2, "a", "")}, {"0　指定した文字列が長すぎます " + n255}),
      LINE_CASE(line3, {SyncRec(), Character(3, n254, n254, n259)}),
  });
}

TEST_F(CharacterTest, ClearingAPosition) {
  const Want sync = SyncRec();
  CheckLines({
      LINE_CASE("&CHARCLEAR", {sync, PositionRec(0)}), LINE_CASE("&CHARCLEAR CB", {sync, PositionRec(4)}),
      LINE_CASE("&charclear r extra", {sync, PositionRec(2)}),
      LINE_CASE("&CHARCLEAR left", {sync, PositionRec(0xFFFF)}),  // unknown, and not reported
  });
}

TEST_F(CharacterTest, TheDollarShortcutWritesACharacterCommand) {
  CheckLines({
      LINE_CASE("$a b l", {SyncRec(), Character(1, "a", "b")}),
      LINE_CASE("$a b face r", {SyncRec(), Character(2, "a", "b", "face")}),
      LINE_CASE("$a", {}, {"0　&CHARコマンドのパラメーターが足りません"}),
  });
}

// A refused record 4 takes none of its names with it.
TEST_F(CharacterBufferTest, ARefusedCharacterRecordStopsTheCommand) {
  Fill(4 + 11);  // record 64 fits, record 4 needs one byte more
  Line("&CHAR a b face r");
  Cmd_CHAR();
  EXPECT_EQ(Code_Used(), CODE_BUFFER_SIZE - 11);
  EXPECT_TRUE(messages_.empty());
}
