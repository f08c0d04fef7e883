#include "build_flags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "core/code.h"
#include "core/opcodes.h"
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

// Where each flag address of a table points: the flag's place in a list
// of the table's names, and whether it is the name's copy.
struct Target {
  size_t flag;
  bool name;
};

// What the walk reads of each record kind, the kinds side by side: a row
// of the opcode table is hundreds of bytes, most of them names, and a
// script's code is thousands of records.
struct Step {
  bool known = false;
  uint16_t size = 0, longSize = 0;  // the sizes a record of the kind may have
  uint8_t strings = 0, flagFields = 0;
  uint16_t lengthAt[OP_MAX_STRINGS] = {};  // where the inline strings' lengths are
  uint16_t fieldAt[OP_MAX_FIELDS] = {};    // where the flag fields are
  bool isName[OP_MAX_FIELDS] = {};         // the field holds a name's address, not a cell's
};

const Step *Steps() {
  static const auto steps = [] {
    std::array<Step, OP_COUNT> all{};
    for (int code = 0; code < OP_COUNT; ++code) {
      const OpInfo *info = Op_Info(code);
      if (!info) continue;
      Step &s = all[static_cast<size_t>(code)];
      s.known = true;
      s.size = static_cast<uint16_t>(info->size);
      s.longSize = code == OP_SYNC ? static_cast<uint16_t>(OP_SYNC_SIZE_LONG) : s.size;
      for (int i = 0; i < info->stringCount; ++i) s.lengthAt[s.strings++] = static_cast<uint16_t>(info->strings[i].lengthOffset);
      for (int i = 0; i < info->fieldCount; ++i) {
        const OpField &f = info->fields[i];
        if (f.type != FT_CELL && f.type != FT_FNAME) continue;
        s.isName[s.flagFields] = f.type == FT_FNAME;
        s.fieldAt[s.flagFields++] = static_cast<uint16_t>(f.offset);
      }
    }
    return all;
  }();
  return steps.data();
}

// Each field of the code's records that holds a flag address, the record
// read from its header alone: the code is the library's own, just made, so
// its strings are only stepped over, which a walk that checks them costs
// several times over.
template <typename Found>
bool ForEachFlagField(const uint8_t *code, int32_t size, const Found &found) {
  const Step *steps = Steps();
  for (int32_t offset = 0; offset < size;) {
    if (size - offset < 4) return false;
    const uint8_t *record = code + offset;
    unsigned op = Code_Read16(record);
    if (op >= OP_COUNT || !steps[op].known) return false;
    const Step &s = steps[op];
    int recordSize = Code_Read16(record + 2);
    if ((recordSize != s.size && recordSize != s.longSize) || recordSize > size - offset) return false;
    int64_t next = static_cast<int64_t>(offset) + recordSize;
    for (int i = 0; i < s.strings; ++i) next += Code_Read16(record + s.lengthAt[i]);
    if (next > size) return false;
    for (int i = 0; i < s.flagFields; ++i) {
      uint32_t v = Code_Read32(record + s.fieldAt[i]);
      // 0: no flag, a number or an operator item
      if (v != 0 && !found(static_cast<uint32_t>(offset + s.fieldAt[i]), v, s.isName[i])) return false;
    }
    offset = static_cast<int32_t>(next);
  }
  return true;
}
}  // namespace

bool ReadFlagTable(FlagTable *table) {
  *table = FlagTable();
  std::vector<std::string> names;
  g_names = &names;
  Flag_Enum(CollectName);
  g_names = nullptr;
  for (const std::string &n : names) {
    int32_t *cell = Flag_GetVal(n.c_str());
    const char *name = Flag_GetName(n.c_str());
    if (!cell || !name) return false;
    table->byName[n] = {Address(cell), Address(name)};
  }
  table->placed = LowRegion_PlacedAtBase();
  return true;
}

bool ReplayFlagTable(const std::string &flags, const std::string &globalFlags,
                     const std::vector<std::string> &registered, FlagTable *table) {
  bool ok = Flag_Init() && !model::LoadFlagFiles(flags, globalFlags);
  for (size_t i = 0; ok && i < registered.size(); ++i) ok = Flag_Add(registered[i].c_str()) != 0;
  ok = ok && ReadFlagTable(table);
  Flag_Release();
  return ok;
}

bool FindFlagFields(const uint8_t *code, int32_t size, const FlagTable &table, std::vector<FlagFields> *fields) {
  std::vector<FlagFields> all;
  std::unordered_map<uint32_t, Target> at;
  all.reserve(table.byName.size());
  for (const auto &flag : table.byName) {
    at[flag.second.cell] = {all.size(), false};
    at[flag.second.name] = {all.size(), true};
    all.push_back({flag.first, {}, {}});
  }
  bool walked = ForEachFlagField(code, size, [&](uint32_t offset, uint32_t address, bool name) {
    auto hit = at.find(address);
    if (hit == at.end() || hit->second.name != name) return false;
    FlagFields &flag = all[hit->second.flag];
    (name ? flag.names : flag.cells).push_back(offset);
    return true;
  });
  if (!walked) return false;
  fields->clear();
  for (FlagFields &f : all)
    if (!f.cells.empty() || !f.names.empty()) fields->push_back(std::move(f));
  return true;
}

namespace {
// The whole of what fd holds from 0, or its part [at, at + n), through
// calls that leave the file's position alone.
bool ReadAt(int fd, char *to, size_t n, off_t at) {
  while (n > 0) {
    ssize_t r = pread(fd, to, n, at);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    to += r, n -= static_cast<size_t>(r), at += r;
  }
  return true;
}

bool WriteAt(int fd, const char *from, size_t n, off_t at) {
  while (n > 0) {
    ssize_t w = pwrite(fd, from, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    from += w, n -= static_cast<size_t>(w), at += w;
  }
  return true;
}
}  // namespace

// The file is opened once to be read and written in place, and only the
// stretch from the first field that moves to the last is written back:
// the build settles every script's code this way, thousands of files.
bool MoveFlagFields(const std::string &path, const std::vector<FlagFields> &fields, const FlagTable &table) {
  if (fields.empty()) return true;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  thread_local std::string code;  // one buffer a thread for file after file
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && st.st_size >= 4;
  if (ok) {
    code.resize(static_cast<size_t>(st.st_size));
    ok = ReadAt(fd, &code[0], code.size(), 0);
  }
  size_t low = code.size(), high = 0;  // the stretch that moves
  auto put = [&](uint32_t offset, uint32_t v) {
    if (offset > code.size() - 4) return false;
    char bytes[4];
    memcpy(bytes, &v, 4);  // as the library writes its fields
    if (code.compare(offset, 4, bytes, 4) != 0) {
      memcpy(&code[offset], bytes, 4);
      low = std::min<size_t>(low, offset);
      high = std::max<size_t>(high, offset + 4);
    }
    return true;
  };
  for (size_t i = 0; ok && i < fields.size(); ++i) {
    const FlagFields &f = fields[i];
    auto at = table.byName.find(f.flag);
    ok = at != table.byName.end();
    for (size_t k = 0; ok && k < f.cells.size(); ++k) ok = put(f.cells[k], at->second.cell);
    for (size_t k = 0; ok && k < f.names.size(); ++k) ok = put(f.names[k], at->second.name);
  }
  // Nothing moved: the script's flags stand where the game's table has them.
  if (ok && low < high) ok = WriteAt(fd, code.data() + low, high - low, static_cast<off_t>(low));
  return close(fd) == 0 && ok;
}

}  // namespace tool
