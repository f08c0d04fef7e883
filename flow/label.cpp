// The label table: entries in creation order (what Label_Enum shows) and,
// beside them, an index keyed by the case-folded name so that a script
// with many labels and jumps compiles in time linear in its size.
#include "flow/label.h"

#include <cstring>

#include "core/code.h"
#include "core/error.h"
#include "core/report.h"
#include "core/session.h"
#include "flow/messages.h"
#include "platform/cp932.h"
#include "platform/memory.h"
#include "platform/services.h"
#include "source/token.h"

namespace {
struct NoLabelItem {
  uint8_t *field;    // a 32-bit target field inside the code buffer
  uint32_t compile;  // the compile whose code holds that field
};

struct LabelItem {
  List *pending;  // of NoLabelItem*; null unless jumps wait for the label
  char *name;
  int32_t address;
  uint32_t hash;  // of the case-folded name
};

// Open addressing with linear probing; the capacity is a power of two and
// always more than twice the count, so every probe meets an empty slot.
struct LabelIndex {
  LabelItem **slots;
  uint32_t capacity;
  uint32_t count;
};

enum { INDEX_INITIAL = 64 };

List *g_table;
LabelIndex g_index;

LabelItem **Index_Slot(LabelItem **slots, uint32_t capacity, const char *name, uint32_t hash) {
  uint32_t mask = capacity - 1;
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    LabelItem *entry = slots[i];
    if (!entry || (entry->hash == hash && Cp932_EqualNoCase(entry->name, name))) return &slots[i];
  }
}

// Makes room for one more entry; false when the larger index cannot be had.
bool Index_Reserve() {
  if ((g_index.count + 1) * 2 < g_index.capacity) return true;
  uint32_t capacity = g_index.capacity * 2;
  LabelItem **slots = static_cast<LabelItem **>(_alloc2(sizeof(LabelItem *) * capacity));
  if (!slots) return false;
  for (uint32_t i = 0; i < g_index.capacity; ++i) {
    LabelItem *entry = g_index.slots[i];
    if (entry) *Index_Slot(slots, capacity, entry->name, entry->hash) = entry;
  }
  _free2(g_index.slots);
  g_index.slots = slots;
  g_index.capacity = capacity;
  return true;
}

LabelItem *Label_Lookup(const char *name) {
  if (!g_index.slots) return nullptr;
  return *Index_Slot(g_index.slots, g_index.capacity, name, Cp932_FoldHash(name));
}

void NoLabelItem_Release(void **element) {
  if (!element || !*element) return;
  _free2(*element);
  *element = nullptr;
}

void LabelItem_Release(void **element) {
  if (!element || !*element) return;
  LabelItem *entry = static_cast<LabelItem *>(*element);
  List_ReleaseEx(&entry->pending, NoLabelItem_Release);
  String_Release(&entry->name);
  _free2(entry);
  *element = nullptr;
}

LabelItem *LabelItem_Create(const char *name, int32_t address) {
  LabelItem *entry = static_cast<LabelItem *>(_alloc2(sizeof(LabelItem)));
  char *copy = entry ? String_CreateCopy(name) : nullptr;
  if (!copy) {
    _free2(entry);
    Log_Write(2, MSG_LOG_LABELITEM_CREATE);
    return nullptr;
  }
  entry->name = copy;
  entry->address = address;
  entry->hash = Cp932_FoldHash(name);
  return entry;
}

NoLabelItem *NoLabel_ItemCreate(uint8_t *field) {
  NoLabelItem *ref = static_cast<NoLabelItem *>(_alloc2(sizeof(NoLabelItem)));
  if (!ref) {
    Log_Write(2, MSG_LOG_NOLABEL_CREATE);
    return nullptr;
  }
  ref->field = field;
  ref->compile = Session().labelGeneration;
  return ref;
}

// false when the reference could not be recorded; the entry is as before.
bool LabelItem_AddPending(LabelItem *entry, uint8_t *field) {
  bool created = false;
  if (!entry->pending) {
    entry->pending = List_Create(8, 8, 4);
    if (!entry->pending) {
      Log_Write(2, MSG_LOG_LABEL_ADD_PENDING);
      return false;
    }
    created = true;
  }
  void *ref = NoLabel_ItemCreate(field);
  if (ref && List_Add(entry->pending, ref)) return true;
  if (ref) Log_Write(2, MSG_LOG_LABEL_ADD_PENDING);
  NoLabelItem_Release(&ref);
  if (created) List_ReleaseEx(&entry->pending, NoLabelItem_Release);
  return false;
}

// Appends a new entry to the list and the index; false (nothing changed)
// when either cannot grow.
bool Label_Append(LabelItem *entry) {
  if (!Index_Reserve() || !List_Add(g_table, entry)) {
    Log_Write(2, MSG_LOG_LABEL_APPEND);
    return false;
  }
  *Index_Slot(g_index.slots, g_index.capacity, entry->name, entry->hash) = entry;
  ++g_index.count;
  return true;
}

// The compiler never drops a label for want of a table: the first use
// opens one as the host's Label_Init would.
bool Label_Open() { return g_table || Label_Init(); }

enum { LABEL_NONE = 0, LABEL_DEFINED = 1, LABEL_PENDING = 2 };

int Label_Find(const char *name, LabelItem **entry) {
  *entry = Label_Lookup(name);
  if (!*entry) return LABEL_NONE;
  return List_GetCount((*entry)->pending) != 0 ? LABEL_PENDING : LABEL_DEFINED;
}

bool Label_AddDefined(const char *name) {
  void *entry = LabelItem_Create(name, ScenarioCode_GetSize());
  if (entry && Label_Append(static_cast<LabelItem *>(entry))) return true;
  LabelItem_Release(&entry);
  return false;
}

// A label or jump that could not be recorded would leave a jump to offset 0
// in code handed out as whole: the compile fails instead.
void Label_ReportLost(const char *name) { Error_Print(MSG_LABEL_NOT_RECORDED, name); }

// Only the fields of the running compile are patched: older ones lie in
// code that has been replaced since.
void LabelItem_Resolve(LabelItem *entry, int32_t address) {
  entry->address = address;
  for (int i = 0; i < List_GetCount(entry->pending); ++i) {
    const NoLabelItem *ref = static_cast<const NoLabelItem *>(List_Ref(entry->pending, i));
    if (ref && ref->compile == Session().labelGeneration) Code_Write32(ref->field, static_cast<uint32_t>(address));
  }
  List_ReleaseEx(&entry->pending, NoLabelItem_Release);
}

// The label token's text without its colon.
void Label_NameOf(const char *text, char (&name)[TOKEN_TEXT_MAX + 1]) {
  size_t n = strlen(text);
  n = n > 0 ? n - 1 : 0;
  if (n > TOKEN_TEXT_MAX) n = TOKEN_TEXT_MAX;
  memcpy(name, text, n);
  name[n] = '\0';
}
}  // namespace

void Label_Define() {
  if (Token_GetCount() > 1) {
    Error_PrintOn(Token_GetTop()->next, MSG_LABEL_ERROR);
    return;
  }
  char name[TOKEN_TEXT_MAX + 1];
  Label_NameOf(Token_GetTop()->text, name);
  if (!Label_Open()) return Label_ReportLost(name);
  LabelItem *entry;
  switch (Label_Find(name, &entry)) {
    case LABEL_NONE:
      if (!Label_AddDefined(name)) return Label_ReportLost(name);
      break;
    case LABEL_DEFINED: Error_PrintOn(Token_GetTop(), MSG_LABEL_DUPLICATE); return;
    default: LabelItem_Resolve(entry, ScenarioCode_GetSize()); break;
  }
  if (CompileListener *listener = Compile_Listener())
    listener->LabelDefined(name, Report_TokenPart(Token_GetTop(), Token_GetTop()->text, strlen(name)),
                           ScenarioCode_GetSize());
}

void Label_Reference(const char *name, uint8_t *field) {
  if (!field) return;
  if (!Label_Open()) return Label_ReportLost(name);
  LabelItem *entry;
  switch (Label_Find(name, &entry)) {
    case LABEL_DEFINED: Code_Write32(field, static_cast<uint32_t>(entry->address)); return;
    case LABEL_PENDING:
      if (!LabelItem_AddPending(entry, field)) Label_ReportLost(name);
      return;
    default: break;
  }
  // A new entry enters the table only with its pending reference: without
  // one it would pass for a label defined at address 0.
  void *created = LabelItem_Create(name, 0);
  if (created && LabelItem_AddPending(static_cast<LabelItem *>(created), field) &&
      Label_Append(static_cast<LabelItem *>(created)))
    return;
  LabelItem_Release(&created);
  Label_ReportLost(name);
}

extern "C" SCENAC_API intptr_t Label_Init(void) {
  Label_Delete();
  g_table = List_Create(32, 32, 4);
  g_index.slots = static_cast<LabelItem **>(_alloc2(sizeof(LabelItem *) * INDEX_INITIAL));
  if (!g_table || !g_index.slots) {
    Log_Write(2, MSG_LOG_LABEL_INIT);
    Label_Delete();
    return 0;
  }
  g_index.capacity = INDEX_INITIAL;
  return reinterpret_cast<intptr_t>(g_table);
}

extern "C" SCENAC_API void Label_Delete(void) {
  List_ReleaseEx(&g_table, LabelItem_Release);
  _free2(g_index.slots);
  g_index = LabelIndex{};
}

extern "C" SCENAC_API void Label_Enum(ScenacLabelCallback callback) {
  if (!callback) return;
  // Read the count afresh: a callback that closes the table ends the walk.
  for (int i = 0; i < List_GetCount(g_table); ++i) {
    const LabelItem *entry = static_cast<const LabelItem *>(List_Ref(g_table, i));
    if (entry) callback(entry->name, entry->address);
  }
}
