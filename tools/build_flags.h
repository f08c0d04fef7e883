// The flag addresses in a script's code. The code holds the addresses of
// flag cells and flag names, and these depend on every flag registered
// before it: a script compiled before the game's flags were known is made
// final by rewriting those fields with the addresses the whole game's table
// gives, instead of by a second compile.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "build_reply.h"

namespace tool {

struct FlagTable {
  struct Where {
    uint32_t cell = 0, name = 0;
  };
  std::map<std::string, Where> byName;  // CP932
  // Both kinds of address, to the flag and whether it is the name's.
  std::unordered_map<uint32_t, std::pair<std::string, bool>> byAddress;
  // Made at the fixed place every compile's table takes: addresses hold
  // from process to process.
  bool placed = false;
};

// The table a compile leaves that loaded the flag files (either may be
// "") and then registered these names in this order.
bool ReplayFlagTable(const std::string &flags, const std::string &globalFlags,
                     const std::vector<std::string> &registered, FlagTable *table);
// The fields of code[0..size) that hold a flag address, each named by its
// flag under table; false when one holds an address the table lacks.
bool FindFlagFields(const uint8_t *code, int32_t size, const FlagTable &table, std::vector<FlagField> *fields);
// Writes into the code file at path each field's address under table.
bool MoveFlagFields(const std::string &path, const std::vector<FlagField> &fields, const FlagTable &table);

}  // namespace tool
