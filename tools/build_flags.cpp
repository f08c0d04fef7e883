#include "build_flags.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/disasm.h"
#include "model/model.h"
#include "platform/lowmem.h"
#include "scenac.h"
#include "state/flag.h"
#include "tool.h"

namespace tool {

namespace {
std::vector<std::string> *g_names;
int CollectName(const char *name, int32_t) {
  g_names->emplace_back(name ? name : "");
  return 1;
}

uint32_t Address(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

struct Search {
  const FlagTable *table;
  std::vector<FlagField> *fields;
  bool ok = true;
};

void Visit(void *user, const DisasmRecord *r) {
  Search &s = *static_cast<Search *>(user);
  for (int i = 0; i < r->info->fieldCount; ++i) {
    const OpField &f = r->info->fields[i];
    if (f.type != FT_CELL && f.type != FT_FNAME) continue;
    uint32_t v = static_cast<uint32_t>(Disasm_FieldValue(r, i));
    if (v == 0) continue;  // no flag: a number or an operator item
    auto at = s.table->byAddress.find(v);
    if (at == s.table->byAddress.end() || at->second.second != (f.type == FT_FNAME)) {
      s.ok = false;
      continue;
    }
    s.fields->push_back({static_cast<uint32_t>(r->offset + f.offset), at->second.first, at->second.second});
  }
}
}  // namespace

bool ReplayFlagTable(const std::string &flags, const std::string &globalFlags,
                     const std::vector<std::string> &registered, FlagTable *table) {
  *table = FlagTable();
  bool ok = Flag_Init() && !model::LoadFlagFiles(flags, globalFlags);
  for (size_t i = 0; ok && i < registered.size(); ++i) ok = Flag_Add(registered[i].c_str()) != 0;
  std::vector<std::string> names;
  g_names = &names;
  if (ok) Flag_Enum(CollectName);
  g_names = nullptr;
  for (const std::string &n : names) {
    FlagTable::Where w{Address(Flag_GetVal(n.c_str())), Address(Flag_GetName(n.c_str()))};
    table->byName[n] = w;
    table->byAddress[w.cell] = {n, false};
    table->byAddress[w.name] = {n, true};
  }
  table->placed = LowRegion_PlacedAtBase();
  Flag_Release();
  return ok;
}

bool FindFlagFields(const uint8_t *code, int32_t size, const FlagTable &table, std::vector<FlagField> *fields) {
  Search s{&table, fields};
  return Disasm_Records(code, size, Visit, &s) && s.ok;
}

bool MoveFlagFields(const std::string &path, const std::vector<FlagField> &fields, const FlagTable &table) {
  if (fields.empty()) return true;
  std::string code;
  if (!ReadFile(path, &code)) return false;
  bool moved = false;
  for (const FlagField &f : fields) {
    auto at = table.byName.find(f.flag);
    if (at == table.byName.end() || code.size() < 4 || f.offset > code.size() - 4) return false;
    uint32_t v = f.name ? at->second.name : at->second.cell;
    char bytes[4];
    memcpy(bytes, &v, 4);  // as the library writes its fields
    moved = moved || code.compare(f.offset, 4, bytes, 4) != 0;
    memcpy(&code[f.offset], bytes, 4);
  }
  if (!moved) return true;  // the script's flags stand where the game's table has them
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, code);
  return close(fd) == 0 && ok;
}

}  // namespace tool
