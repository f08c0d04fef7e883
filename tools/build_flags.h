// The flag addresses in a script's code. The code holds the addresses of
// flag cells and flag names, and these depend on every flag registered
// before it: a script compiled before the game's flags were known is made
// final by rewriting those fields with the addresses the whole game's table
// gives, instead of by a second compile.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "build_reply.h"

namespace tool {

struct FlagTable {
  struct Where {
    uint32_t cell = 0, name = 0;
  };
  std::map<std::string, Where> byName;  // CP932
  // Made at the fixed place every compile's table takes: addresses hold
  // from process to process.
  bool placed = false;
};

// The library's flag table as it stands: after a compile whose stores
// are still open, the very table its code was made with.
bool ReadFlagTable(FlagTable *table);
// The table a compile leaves that loaded the flag files (either may be
// "") and then registered these names in this order.
bool ReplayFlagTable(const std::string &flags, const std::string &globalFlags,
                     const std::vector<std::string> &registered, FlagTable *table);
// The fields of code[0..size) that hold a flag address, by the flag they
// name under table; false when one holds an address the table lacks.
bool FindFlagFields(const uint8_t *code, int32_t size, const FlagTable &table, std::vector<FlagFields> *fields);
// Writes into the code file at path each field's address under table.
bool MoveFlagFields(const std::string &path, const std::vector<FlagFields> &fields, const FlagTable &table);

}  // namespace tool
