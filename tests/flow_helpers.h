// Small helpers shared by the label, expression and flow-command tests:
// counted errors, the label table, and item chains written as postfix text.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scenac.h"
#include "support/fixture.h"

namespace flowtest {

// The counted errors of a compile without their line prefix ("N　"), the
// closing error count left out.
inline std::vector<std::string> Errors(const Compiled &c) {
  const std::string space = "　";
  std::vector<std::string> out;
  for (const std::string &m : c.messages) {
    size_t i = 0;
    while (i < m.size() && m[i] >= '0' && m[i] <= '9') ++i;
    if (i == 0 || m.compare(i, space.size(), space) != 0) continue;
    std::string text = m.substr(i + space.size());
    if (text.rfind("エラー数", 0) == 0) continue;
    out.push_back(text);
  }
  return out;
}

inline std::vector<std::pair<std::string, int32_t>> *g_labels;

inline int CollectLabel(const char *name, int32_t address) {
  g_labels->emplace_back(name, address);
  return 0;
}

// Every entry of the label table in enumeration order.
inline std::vector<std::pair<std::string, int32_t>> Labels() {
  std::vector<std::pair<std::string, int32_t>> out;
  g_labels = &out;
  Label_Enum(CollectLabel);
  g_labels = nullptr;
  return out;
}

inline uint32_t Low32(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Index of the n-th record of kind op, or -1.
inline int IndexOf(const Compiled &c, int op, int nth = 0) {
  for (size_t i = 0; i < c.records.size(); ++i)
    if (c.records[i].op == op && nth-- == 0) return static_cast<int>(i);
  return -1;
}

// The item records from index on, up to the end record, as postfix text:
// numbers in decimal, flags by the names given (or "?cell" for others,
// "null" for address 0), operators by their symbol. The end record is not
// shown; "!" marks a chain that has none.
inline std::string Postfix(const Compiled &c, int index, const std::vector<std::string> &flagNames = {}) {
  static const std::map<int64_t, std::string> symbols = {
      {6, "+"},   {7, "-"},   {8, "*"},   {9, "/"},   {10, "%"},  {12, ">"},  {13, "<"},
      {18, "&&"}, {28, ">="}, {29, "<="}, {30, "!="}, {31, "||"}, {32, "=="},
  };
  std::map<int64_t, std::string> names;
  for (const std::string &n : flagNames)
    if (const int32_t *cell = Flag_GetVal(Sjis(n).c_str())) names[Low32(cell)] = n;
  std::string out;
  for (size_t i = index < 0 ? c.records.size() : static_cast<size_t>(index); i < c.records.size(); ++i) {
    const Rec &r = c.records[i];
    if (r.op != OP_ITEM) break;
    std::string item;
    switch (r.F("kind")) {
      case -1: return out;
      case 1: item = std::to_string(r.F("number")); break;
      case 2:
        item = r.F("cell") == 0 ? "null" : names.count(r.F("cell")) ? names[r.F("cell")] : "?cell";
        break;
      case 3:
        item = symbols.count(r.F("op")) ? symbols.at(r.F("op")) : "op" + std::to_string(r.F("op"));
        break;
      default: item = "kind" + std::to_string(r.F("kind"));
    }
    out += (out.empty() ? "" : " ") + item;
  }
  return out + "!";
}

}  // namespace flowtest
