// A flag table with every kind of name the stores must keep: two-byte
// characters, the empty name, 255 bytes, values at both ends of the range,
// and global ("g_") names beside local ones. Shared by the tests that save
// such a table and then cut and damage the file.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/fixture.h"

inline std::vector<std::pair<std::string, int32_t>> EveryKindOfFlag() {
  std::vector<std::pair<std::string, int32_t>> flags = {{"route", 3},
                                                        {Sjis("好感度"), -20},
                                                        {"", 1},
                                                        {std::string(255, 'n'), INT32_MIN},
                                                        {"a", INT32_MAX},
                                                        {"g_score", 7},
                                                        {"g_seen", 1},
                                                        {"g_" + Sjis("周回"), 2},
                                                        {"g_" + std::string(253, 'z'), -1}};
  for (int i = 0; i < 20; ++i) flags.push_back({(i % 2 ? "g_f" : "f") + std::to_string(i), i * 1000});
  return flags;
}
