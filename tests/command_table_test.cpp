// The command table: all 43 names are found, in their fixed order, however
// the script writes their letters.
#include <cctype>
#include <string>

#include "core/dispatch.h"
#include "support/fixture.h"

namespace {
const char *const kNames[] = {
    "&FI",        "&FO",        "&CG",       "&CG_BG",        "&CHAR",       "&CHARCLEAR", "&TEXTMODE",
    "&TEXTSPEED", "&ENDING",    "&SOUND",    "&SOUNDSTOP",    "&SOUND_CTRL", "&VOICE",     "&SE",
    "&IF",        "&PARAMETER", "&WAIT",     "&JUMP",         "&JUMPTEXT",   "&CJUMP",     "&CJUMPTEXT",
    "&GOTO",      "&GOTOTEXT",  "&FONTSIZE", "&FONTPOSITION", "&CHARMODE",   "&END",       "&SJ",
    "&CG_H",      "&FLASH",     "&MWC",      "&OB",           "&MW",         "&SCR",       "&COLOR",
    "&CG_ORG",    "&BGCOLOR",   "&SHAK",     "&CLOCK",        "&TABLE",      "&PLAN",      "&STATE",
    "&ITEMLIST",
};

std::string Spelled(const char *name, int how) {
  std::string s = name;
  for (size_t i = 0; i < s.size(); ++i) {
    bool upper = how == 0 || (how == 2 && i % 2 == 0);
    s[i] = static_cast<char>(upper ? toupper(static_cast<unsigned char>(s[i]))
                                   : tolower(static_cast<unsigned char>(s[i])));
  }
  return s;
}
}  // namespace

TEST(CommandTable, EveryNameIsFoundInAnyLetterCase) {
  ASSERT_EQ(sizeof kNames / sizeof kNames[0], 43u);
  for (int i = 0; i < 43; ++i)
    for (int how = 0; how < 3; ++how) {
      std::string name = Spelled(kNames[i], how);
      EXPECT_EQ(Command_Find(name.c_str()), i) << name;
    }
  EXPECT_EQ(Command_Find("&CGX"), -1);
  EXPECT_EQ(Command_Find("&"), -1);
}
