// The command table: all 43 names are found, in their fixed order, however
// the script writes their letters.
#include <cctype>
#include <string>

#include "core/command_table.h"
#include "support/command_names.h"
#include "support/fixture.h"

namespace {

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
  ASSERT_EQ(sizeof kCommandNames / sizeof kCommandNames[0], 43u);
  for (int i = 0; i < 43; ++i)
    for (int how = 0; how < 3; ++how) {
      std::string name = Spelled(kCommandNames[i], how);
      EXPECT_EQ(Command_Find(name.c_str()), i) << name;
    }
  EXPECT_EQ(Command_Find("&CGX"), -1);
  EXPECT_EQ(Command_Find("&"), -1);
}
