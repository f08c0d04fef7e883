// The indexes kept beside the macro list, the flag table and the read-record
// table: at sizes that build and grow them, lookups give what the walk of
// the container gives (first definition, exact or case-blind names), and an
// index that cannot be allocated leaves every result as it was.
#include <map>
#include <string>

#include "platform/memory.h"
#include "state/readmanager.h"
#include "support/fixture.h"

namespace {
std::string Name(const char *stem, int i) { return stem + std::to_string(i); }

// An upper-case copy of an ASCII name.
std::string Upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

TEST_F(ScenacTest, ManyMacrosFindTheirFirstDefinitionWhateverTheCase) {
  // 600 names defined twice (the second time in upper case, with another
  // body), used in mixed case: every use takes the first body.
  std::string macros, script;
  for (int i = 0; i < 600; ++i) macros += "MACRO " + Name("m", i) + " = &WAIT " + std::to_string(i) + "\r\n";
  for (int i = 0; i < 600; ++i) macros += "MACRO " + Upper(Name("m", i)) + " = &WAIT 9999\r\n";
  for (int i = 599; i >= 0; i -= 7) script += "@" + (i % 2 ? Upper(Name("m", i)) : Name("m", i)) + "\n";
  script += "@nosuch\n";
  Compiled c = Compile(script, &macros);
  std::vector<int64_t> waits;
  for (const Rec &r : c.records)
    if (r.op == OP_WAIT) waits.push_back(r.F("value"));
  std::vector<int64_t> expected;
  for (int i = 599; i >= 0; i -= 7) expected.push_back(i);
  EXPECT_EQ(waits, expected);
  // The undefined name, the line it leaves behind, then the count.
  ASSERT_EQ(c.errors.size(), 3u);
  EXPECT_NE(c.errors[0].find("nosuchが置き換えできませんでした"), std::string::npos) << c.errors[0];
}

// Adding n flags with the a-th allocation failing: every flag that was
// added is found at its address, every other is not, and enumeration visits
// each added flag exactly once.
TEST_F(ScenacTest, ManyFlagsAreFoundWhicheverAllocationFails) {
  const int n = 300;
  ASSERT_NE(Flag_Init(), 0);
  Alloc_FailAt(0);
  for (int i = 0; i < n; ++i) Flag_Add(Name("flag", i).c_str());
  long calls = Alloc_GetCount();
  for (long a = 0; a <= calls; a += (a < 40 || calls - a < 80) ? 1 : 7) {
    ASSERT_NE(Flag_Init(), 0);
    Alloc_FailAt(a);
    std::map<std::string, intptr_t> added;
    for (int i = 0; i < n; ++i) {
      std::string name = Name("flag", i);
      intptr_t cell = Flag_Add(name.c_str());
      if (cell) added[name] = cell;
    }
    Alloc_FailAt(0);
    for (int i = 0; i < n; ++i) {
      std::string name = Name("flag", i);
      auto it = added.find(name);
      int32_t *cell = Flag_GetVal(name.c_str());
      EXPECT_EQ(reinterpret_cast<intptr_t>(cell), it == added.end() ? 0 : it->second) << name << " a=" << a;
      EXPECT_EQ(Flag_GetVal(Upper(name).c_str()), nullptr) << "flag names are exact";
    }
    // A flag added again is the same entry.
    if (added.count("flag7")) {
      EXPECT_EQ(Flag_Add("flag7"), added["flag7"]);
    }
    static std::map<std::string, int> *seen;
    std::map<std::string, int> visits;
    seen = &visits;
    Flag_Enum([](const char *name, int32_t) {
      ++(*seen)[name];
      return 1;
    });
    EXPECT_EQ(visits.size(), added.size()) << a;
    for (const auto &v : visits) EXPECT_EQ(v.second, 1) << v.first;
  }
}

// Registering n scenarios with the a-th allocation failing: each registered
// name, in any case, selects its own record, and registering it again in
// another case changes nothing; a lost one selects none.
TEST_F(ScenacTest, ManyReadRecordsSelectTheirOwnWhicheverAllocationFails) {
  const int n = 120;
  Alloc_FailAt(0);
  for (int i = 0; i < n; ++i) ReadManager_Register(i, Name("scene", i).c_str());
  long calls = Alloc_GetCount();
  for (long a = 0; a <= calls; ++a) {
    ReadManager_SystemClose();
    ReadManager_SystemOpen();
    Alloc_FailAt(a);
    for (int i = 0; i < n; ++i) ReadManager_Register(i + 1, Name("scene", i).c_str());
    // Registering again, in upper case, adds nothing and keeps the count.
    for (int i = 0; i < n; i += 3) ReadManager_Register(1000, Upper(Name("scene", i)).c_str());
    Alloc_FailAt(0);
    int registered = 0;
    for (int i = 0; i < n; ++i) {
      ReadManager_Select(Upper(Name("Scene", i)).c_str());
      int size = ReadManager_GetSize();
      // A name lost at first is new to the second round, then in upper case.
      bool lost = a > 0 && (size == 0 || (i % 3 == 0 && size == 1000));
      EXPECT_TRUE(size == i + 1 || lost) << i << " a=" << a << " size " << size;
      registered += size != 0;
    }
    if (a == 0) {
      EXPECT_EQ(registered, n);
    }
  }
}
}  // namespace
