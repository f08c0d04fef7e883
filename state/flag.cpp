#include "state/flag.h"

#include <cstring>

#include "platform/lowmem.h"
#include "platform/nameindex.h"

namespace {
constexpr int kBuckets = 128;

// Both are null while the table is closed. The region holds every entry and
// name copy, and lives exactly as long as the table.
Hash *g_table;
LowRegion *g_region;
// Beside the 128 buckets, built once the table holds as many flags, so
// lookups stay constant with many flags; the table keeps its order for
// Flag_Enum and the files.
NameIndex g_index;

int IndexEntry(void *, void *item) {
  const char *name = static_cast<FlagItem *>(item)->name;
  NameIndex_Add(&g_index, NameIndex_HashExact(name), name, item, FlagItem_Match);
  return 1;
}

// After item has joined the table.
void Flag_Index(FlagItem *item) {
  if (NameIndex_Active(&g_index))
    IndexEntry(nullptr, item);
  else if (!g_index.dropped && Hash_GetCount(g_table) >= kBuckets)
    Hash_Enum(g_table, IndexEntry, nullptr);
}

struct EnumContext {
  ScenacFlagCallback callback;
};

int VisitForCallback(void *user, void *item) {
  const FlagItem *flag = static_cast<const FlagItem *>(item);
  static_cast<EnumContext *>(user)->callback(flag->name, flag->value);
  return 1;
}
}  // namespace

int Flag_HashName(const char *key) {
  // Summed as unsigned so that very long names wrap instead of overflowing.
  uint32_t sum = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key); *p; ++p)
    sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
  return static_cast<int32_t>(sum);
}

int FlagItem_Match(const void *item, const char *key) {
  return strcmp(static_cast<const FlagItem *>(item)->name, key) == 0;
}

FlagItem *FlagItem_Create(const char *name) {
  FlagItem *item = static_cast<FlagItem *>(LowRegion_Alloc(g_region, sizeof(FlagItem)));
  if (!item) return nullptr;
  size_t size = strlen(name) + 1;
  item->name = static_cast<char *>(LowRegion_Alloc(g_region, size));
  if (!item->name) {
    LowRegion_Free(g_region, item, sizeof(FlagItem));
    return nullptr;
  }
  memcpy(item->name, name, size);
  return item;
}

void FlagItem_Release(void **slot) {
  if (!slot || !*slot) return;
  FlagItem *item = static_cast<FlagItem *>(*slot);
  // The name came after the entry: released first, both spaces can be reused.
  LowRegion_Free(g_region, item->name, strlen(item->name) + 1);
  LowRegion_Free(g_region, item, sizeof(FlagItem));
  *slot = nullptr;
}

bool Flag_IsOpen() { return g_table != nullptr; }

FlagItem *Flag_Find(const char *name) {
  if (!g_table || !name) return nullptr;
  if (NameIndex_Active(&g_index))
    return static_cast<FlagItem *>(NameIndex_Find(&g_index, NameIndex_HashExact(name), name, FlagItem_Match));
  return static_cast<FlagItem *>(Hash_Find(g_table, name));
}

int Flag_Insert(FlagItem *item) {
  if (Hash_Add(g_table, item->name, item)) {
    Flag_Index(item);
    return 1;
  }
  void *slot = item;
  FlagItem_Release(&slot);
  return 0;
}

FlagItem *Flag_AddItem(const char *name) {
  if (!g_table || !name) return nullptr;
  FlagItem *item = Flag_Find(name);
  if (item) return item;
  item = FlagItem_Create(name);
  return item && Flag_Insert(item) ? item : nullptr;
}

void Flag_EnumItems(Hash_EnumFn visit, void *user) {
  if (g_table) Hash_Enum(g_table, visit, user);
}

int Flag_Classify(const char *text) {
  if (!text) return 0;
  if (text[0] >= '0' && text[0] <= '9') return 2;
  return Flag_Find(text) ? 1 : 0;
}

const char *Flag_GetName(const char *name) {
  FlagItem *item = Flag_Find(name);
  return item ? item->name : nullptr;
}

extern "C" SCENAC_API void Flag_Release(void) {
  // Entries first: their release callback still gives space to the region.
  Hash_Release(&g_table);
  NameIndex_Release(&g_index);
  LowRegion_Release(&g_region);
}

extern "C" SCENAC_API int32_t Flag_Init(void) {
  Flag_Release();
  g_region = LowRegion_Create();
  if (g_region) g_table = Hash_Create(kBuckets, Flag_HashName, FlagItem_Match, FlagItem_Release);
  if (!g_table) Flag_Release();
  return g_table != nullptr;
}

extern "C" SCENAC_API intptr_t Flag_Add(const char *name) {
  return reinterpret_cast<intptr_t>(Flag_AddItem(name));
}

extern "C" SCENAC_API int32_t *Flag_GetVal(const char *name) {
  FlagItem *item = Flag_Find(name);
  return item ? &item->value : nullptr;
}

extern "C" SCENAC_API int32_t *Flag_SetVal(const char *name, int32_t value) {
  FlagItem *item = Flag_Find(name);
  if (!item) return nullptr;
  item->value = value;
  return &item->value;
}

extern "C" SCENAC_API void Flag_Enum(ScenacFlagCallback callback) {
  if (!callback) return;
  EnumContext context{callback};
  Flag_EnumItems(VisitForCallback, &context);
}
