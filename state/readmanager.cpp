#include "state/readmanager.h"

#include <cstring>

#include "platform/cp932.h"
#include "platform/memory.h"
#include "platform/nameindex.h"
#include "platform/services.h"
#include "state/messages.h"

namespace {
const int kBuckets = 16;
#ifdef _WIN32
const char kFileName[] = ".\\label.dat";
#else
const char kFileName[] = "./label.dat";
#endif

Hash *g_table;
ReadRecord *g_current;
// Beside the 16 buckets, keyed by the case-folded name and built once the
// table holds as many records, so registering and selecting stay constant
// with many scenarios.
NameIndex g_index;

// The sum of the name's bytes taken as signed values. It is summed over the
// case-folded name, so every pair of names that compare equal shares a
// bucket; for ASCII letters (and every pair 32 or 48 apart) folding does not
// change the sum's residue, so the bucket is that of the raw sum.
int ReadRecord_Hash(const char *name) {
  uint32_t sum = 0;
  for (const char *p = name; *p;) {
    size_t n = Cp932_CharLen(p);
    unsigned code = static_cast<unsigned char>(p[0]);
    if (n == 2) code = (code << 8) | static_cast<unsigned char>(p[1]);
    unsigned folded = Cp932_FoldChar(code);
    if (n == 2) sum += static_cast<uint32_t>(static_cast<int8_t>(folded >> 8));
    sum += static_cast<uint32_t>(static_cast<int8_t>(folded & 0xFF));
    p += n;
  }
  return static_cast<int32_t>(sum);
}

void Put32(uint8_t *at, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t Get32(const uint8_t *at) {
  uint32_t v = uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
  return static_cast<int32_t>(v);
}

// Reads what a file still holds: every read is checked against the bytes
// left, so no count from the file sizes anything it cannot back.
struct Reader {
  ScenacHandle file;
  uint64_t left;

  bool Bytes(void *out, uint64_t n) {
    if (n > left) return false;
    size_t got = Handle_Read(file, out, static_cast<size_t>(n));
    left -= got;
    return got == n;
  }
  bool Int(int32_t *out) {
    uint8_t b[4];
    if (!Bytes(b, sizeof b)) return false;
    *out = Get32(b);
    return true;
  }
};

// Marks arrive as little-endian bytes in the marks' own memory.
bool ReadMarks(Reader &in, ReadRecord *record) {
  uint8_t *bytes = reinterpret_cast<uint8_t *>(record->marks);
  if (!in.Bytes(bytes, uint64_t(4) * static_cast<uint32_t>(record->count))) return false;
  for (int32_t i = 0; i < record->count; ++i) record->marks[i] = Get32(bytes + 4 * i);
  return true;
}

// One record of the file, or null at a damaged or missing one.
ReadRecord *ReadOneRecord(Reader &in) {
  int32_t nameLength;
  if (!in.Int(&nameLength) || nameLength <= 0 || nameLength > READ_NAME_MAX) return nullptr;
  char name[READ_NAME_MAX];
  if (!in.Bytes(name, static_cast<uint64_t>(nameLength))) return nullptr;
  if (!memchr(name, '\0', static_cast<size_t>(nameLength))) return nullptr;
  int32_t count;
  if (!in.Int(&count) || count < 0 || uint64_t(4) * static_cast<uint32_t>(count) > in.left) return nullptr;
  ReadRecord *record = ReadRecord_Create(count, name);
  if (record && !ReadMarks(in, record)) ReadRecord_Release(reinterpret_cast<void **>(&record));
  return record;
}

int IndexRecord(void *, void *item) {
  const char *name = static_cast<ReadRecord *>(item)->name;
  NameIndex_Add(&g_index, NameIndex_HashFolded(name), name, item, ReadRecord_Match);
  return 1;
}

// After record has joined the table.
void Index(ReadRecord *record) {
  if (NameIndex_Active(&g_index))
    IndexRecord(nullptr, record);
  else if (!g_index.dropped && Hash_GetCount(g_table) >= kBuckets)
    Hash_Enum(g_table, IndexRecord, nullptr);
}

ReadRecord *Find(const char *name) {
  if (NameIndex_Active(&g_index))
    return static_cast<ReadRecord *>(NameIndex_Find(&g_index, NameIndex_HashFolded(name), name, ReadRecord_Match));
  return static_cast<ReadRecord *>(Hash_Find(g_table, name));
}

bool Insert(ReadRecord *record) {
  if (Hash_Add(g_table, record->name, record)) {
    Index(record);
    return true;
  }
  ReadRecord_Release(reinterpret_cast<void **>(&record));
  return false;
}

struct Writer {
  ScenacHandle file;
  bool ok;

  void Bytes(const void *data, size_t n) {
    if (ok && Handle_Write(file, data, n) != n) ok = false;
  }
  void Int(int32_t value) {
    uint8_t b[4];
    Put32(b, value);
    Bytes(b, sizeof b);
  }
};

int WriteRecord(void *user, void *item) {
  Writer &out = *static_cast<Writer *>(user);
  const ReadRecord *record = static_cast<const ReadRecord *>(item);
  size_t nameLength = strlen(record->name) + 1;
  out.Int(static_cast<int32_t>(nameLength));
  out.Bytes(record->name, nameLength);
  out.Int(record->count);
  uint8_t chunk[1024];
  for (int32_t i = 0; i < record->count;) {
    size_t n = 0;
    for (; i < record->count && n < sizeof chunk; ++i, n += 4) Put32(chunk + n, record->marks[i]);
    out.Bytes(chunk, n);
  }
  return 1;
}

bool InRange(int32_t index) { return g_current && index >= 0 && index < g_current->count; }
}  // namespace

ReadRecord *ReadRecord_Create(int count, const char *name) {
  if (count < 0 || !name) return nullptr;
  size_t size = sizeof(ReadRecord) + sizeof(int32_t) * static_cast<size_t>(count);
  ReadRecord *record = static_cast<ReadRecord *>(_alloc2(size));
  if (!record) return nullptr;
  record->name = String_CreateCopy(name);
  if (!record->name) {
    _free2(record);
    return nullptr;
  }
  record->count = count;
  record->marks = reinterpret_cast<int32_t *>(record + 1);
  return record;
}

int ReadRecord_Match(const void *record, const char *key) {
  return Cp932_EqualNoCase(static_cast<const ReadRecord *>(record)->name, key) ? 1 : 0;
}

void ReadRecord_Release(void **slot) {
  ReadRecord *record = static_cast<ReadRecord *>(*slot);
  if (!record) return;
  String_Release(&record->name);
  _free2(record);
  *slot = nullptr;
}

void ReadManager_Load(ScenacHandle file) {
  Reader in{file, 0};
  int32_t records;
  if (!Handle_Size(file, &in.left) || !in.Int(&records)) return;
  for (int32_t i = 0; i < records; ++i) {
    ReadRecord *record = ReadOneRecord(in);
    if (!record) return;
    // A name the file holds twice keeps its first record.
    if (Find(record->name)) {
      ReadRecord_Release(reinterpret_cast<void **>(&record));
      continue;
    }
    if (!Insert(record)) return;
  }
}

void ReadManager_Register(int count, const char *name) {
  if (!g_table || !name || Find(name)) return;
  ReadRecord *record = ReadRecord_Create(count, name);
  if (record) Insert(record);
}

void ReadManager_Select(const char *name) {
  if (!g_table) return;
  g_current = name ? Find(name) : nullptr;
  if (!g_current) out_debug(MSG_READ_NOT_REGISTERED);
}

bool ReadManager_OpenEmpty() {
  ReadManager_SystemClose();
  g_table = Hash_Create(kBuckets, ReadRecord_Hash, ReadRecord_Match, ReadRecord_Release);
  return g_table != nullptr;
}

extern "C" SCENAC_API int32_t ReadManager_SystemOpen(void) {
  if (!ReadManager_OpenEmpty()) return 0;
  ScenacHandle file = Handle_OpenRead(kFileName);
  if (file == HANDLE_INVALID) return 0;
  ReadManager_Load(file);
  Handle_Close(file);
  return 0;
}

extern "C" SCENAC_API int32_t ReadManager_SystemClose(void) {
  Hash_Release(&g_table);
  NameIndex_Release(&g_index);
  g_current = nullptr;
  return 0;
}

extern "C" SCENAC_API int32_t ReadManager_Save(ScenacHandle file) {
  Writer out{file, true};
  out.Int(Hash_GetCount(g_table));
  Hash_Enum(g_table, WriteRecord, &out);
  return out.ok ? 1 : 0;
}

extern "C" SCENAC_API int32_t ReadManager_IsRead(int32_t index) {
  return InRange(index) ? g_current->marks[index] : 0;
}

extern "C" SCENAC_API void ReadManager_SetRead(int32_t index, int32_t value) {
  if (InRange(index)) g_current->marks[index] = value;
}

extern "C" SCENAC_API int32_t ReadManager_GetSize(void) { return g_current ? g_current->count : 0; }
