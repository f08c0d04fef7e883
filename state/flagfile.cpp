// The flag file (every flag that is not global, over a standard stream) and
// the global flag file (the "g_" flags, over an operating-system handle).
// Both: a count, then per flag the name length with its NUL, the name and
// the value; every integer little-endian 32-bit.
#include <cstring>

#include "platform/services.h"
#include "state/flag.h"

namespace {
constexpr int32_t kNameBuffer = 256;  // the longest name a loader takes, NUL included
constexpr size_t kWriteBuffer = 4096;

bool IsGlobal(const char *name) { return name[0] == 'g' && name[1] == '_'; }

// ---- the two kinds of file behind one pair of transfer functions ----
struct Target {
  ScenacHandle handle;
  FILE *stream;
};

size_t ReadTarget(const Target &t, void *buffer, size_t n) {
  return t.stream ? fread(buffer, 1, n, t.stream) : Handle_Read(t.handle, buffer, n);
}

size_t WriteTarget(const Target &t, const void *buffer, size_t n) {
  return t.stream ? fwrite(buffer, 1, n, t.stream) : Handle_Write(t.handle, buffer, n);
}

void PutInt32(uint8_t *out, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetInt32(const uint8_t *in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

// ---- writing ----
// Gathers small fields so a handle does not see one system call per field.
struct Writer {
  Target target;
  bool global;  // which kind of flag this file holds
  int32_t count;
  size_t used;
  uint8_t buffer[kWriteBuffer];
};

void Flush(Writer *w) {
  if (w->used) WriteTarget(w->target, w->buffer, w->used);
  w->used = 0;
}

void Put(Writer *w, const void *data, size_t n) {
  if (n > kWriteBuffer - w->used) Flush(w);
  if (n > kWriteBuffer) {
    WriteTarget(w->target, data, n);
    return;
  }
  memcpy(w->buffer + w->used, data, n);
  w->used += n;
}

void PutValue(Writer *w, int32_t value) {
  uint8_t bytes[4];
  PutInt32(bytes, value);
  Put(w, bytes, sizeof bytes);
}

int CountKind(void *user, void *item) {
  Writer *w = static_cast<Writer *>(user);
  if (IsGlobal(static_cast<FlagItem *>(item)->name) == w->global) ++w->count;
  return 1;
}

int WriteRecord(void *user, void *item) {
  Writer *w = static_cast<Writer *>(user);
  const FlagItem *flag = static_cast<FlagItem *>(item);
  if (IsGlobal(flag->name) != w->global) return 1;
  size_t size = strlen(flag->name) + 1;
  PutValue(w, static_cast<int32_t>(size));
  Put(w, flag->name, size);
  PutValue(w, flag->value);
  return 1;
}

void WriteFlags(const Target &target, bool global) {
  Writer w{target, global, 0, 0, {}};
  Flag_EnumItems(CountKind, &w);
  PutValue(&w, w.count);
  Flag_EnumItems(WriteRecord, &w);
  Flush(&w);
}

// ---- reading ----
// Reading stops at the first damaged record (length out of range, name
// without its NUL, file ending early), so a name never overruns its buffer.
bool ReadValue(const Target &t, int32_t *value) {
  uint8_t bytes[4];
  if (ReadTarget(t, bytes, sizeof bytes) != sizeof bytes) return false;
  *value = GetInt32(bytes);
  return true;
}

bool ReadRecord(const Target &t, char (&name)[kNameBuffer], int32_t *value) {
  int32_t length;
  if (!ReadValue(t, &length) || length <= 0 || length > kNameBuffer) return false;
  size_t n = static_cast<size_t>(length);
  if (ReadTarget(t, name, n) != n || !memchr(name, 0, n)) return false;
  return ReadValue(t, value);
}

// An existing entry takes the value in place; a new name gets an entry.
bool MergeRecord(const char *name, int32_t value) {
  FlagItem *item = Flag_AddItem(name);
  if (item) item->value = value;
  return item != nullptr;
}

// Names in a saved flag file are unique: no lookup is needed.
bool InsertRecord(const char *name, int32_t value) {
  FlagItem *item = FlagItem_Create(name);
  if (!item) return false;
  item->value = value;
  return Flag_Insert(item) != 0;
}

int32_t ReadFlags(const Target &target, bool (*store)(const char *name, int32_t value)) {
  int32_t count;
  if (!ReadValue(target, &count)) return 0;
  if (!Flag_IsOpen()) return count;
  char name[kNameBuffer];
  int32_t value;
  for (int32_t i = 0; i < count; ++i)
    if (!ReadRecord(target, name, &value) || !store(name, value)) break;
  return count;
}
}  // namespace

extern "C" SCENAC_API void Flag_GlobalSave(ScenacHandle file) { WriteFlags(Target{file, nullptr}, true); }

extern "C" SCENAC_API void Flag_Save(FILE *stream) {
  if (stream) WriteFlags(Target{HANDLE_INVALID, stream}, false);
}

extern "C" SCENAC_API int32_t Flag_GlobalLoad(ScenacHandle file) {
  // The engine opens the table first; if it has not, one is opened here so
  // that the loaded flags are not lost.
  if (!Flag_IsOpen()) Flag_Init();
  return ReadFlags(Target{file, nullptr}, MergeRecord);
}

extern "C" SCENAC_API int32_t Flag_Load(FILE *stream) {
  Flag_Init();
  return stream ? ReadFlags(Target{HANDLE_INVALID, stream}, InsertRecord) : 0;
}
