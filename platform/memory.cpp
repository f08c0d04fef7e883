/*
 * Wraps the C heap behind a counter that can make one chosen allocation fail, and builds strings,
 * pointer lists and chained hash tables on it. Alloc_Permit is the gate that _alloc2 and Alloc_Raw
 * pass before they touch the heap. The containers store bare pointers: what an element points to
 * is freed only through the release callback given to the list's release or to Hash_Create. A
 * failed growth or insertion returns 0 and leaves the container as it was.
 */
#include "platform/memory.h"

#include <cstdlib>
#include <cstring>

namespace {
long g_failAt;  // 0: off
long g_calls;

struct HashNode {
  HashNode *next;
  void *item;
};
}  // namespace

void Alloc_FailAt(long n) {
  g_failAt = n;
  g_calls = 0;
}

long Alloc_GetCount() { return g_calls; }

int Alloc_Permit() {
  ++g_calls;
  // Only the n-th call fails. After Alloc_FailAt(3), calls 1 and 2 pass, 3 is refused and 4 passes
  // again.
  return g_failAt == 0 || g_calls != g_failAt;
}

void *_alloc2(size_t size) {
  if (!Alloc_Permit()) return nullptr;
  // A request for 0 bytes takes 1, because calloc may return null for 0 and callers read null as
  // failure.
  return calloc(1, size ? size : 1);
}

void *Alloc_Raw(size_t size) {
  if (!Alloc_Permit()) return nullptr;
  return malloc(size ? size : 1);
}

void _free2(void *p) { free(p); }

char *String_CreateCopy(const char *text) {
  size_t n = strlen(text) + 1;
  char *copy = static_cast<char *>(Alloc_Raw(n));  // written whole below
  if (copy) memcpy(copy, text, n);
  return copy;
}

void String_Release(char **s) {
  if (!s) return;
  _free2(*s);
  *s = nullptr;
}

struct List {
  void **items;
  int count;
  int capacity;
  int grow;
};

// The element size is ignored, since each element is one pointer.
List *List_Create(int initial, int grow, int /*elementSize*/) {
  List *list = static_cast<List *>(_alloc2(sizeof(List)));
  if (!list) return nullptr;
  list->capacity = initial > 0 ? initial : 1;
  list->grow = grow > 0 ? grow : 1;
  list->items = static_cast<void **>(_alloc2(sizeof(void *) * list->capacity));
  if (!list->items) {
    _free2(list);
    return nullptr;
  }
  return list;
}

int List_Add(List *list, void *element) {
  if (!list) return 0;
  if (list->count == list->capacity) {
    // Grow geometrically past the requested step so long lists stay linear.
    int more = list->grow > list->capacity ? list->grow : list->capacity;
    // Capacity 4 with grow 2 becomes 8; with grow 16 it becomes 20.
    int capacity = list->capacity + more;
    void **items = static_cast<void **>(_alloc2(sizeof(void *) * capacity));
    // The old array is still in place here, so the list stays usable and the caller keeps the
    // element.
    if (!items) return 0;
    memcpy(items, list->items, sizeof(void *) * list->count);
    _free2(list->items);
    list->items = items;
    list->capacity = capacity;
  }
  list->items[list->count++] = element;
  return 1;
}

int List_GetCount(const List *list) { return list ? list->count : 0; }

void *List_Ref(const List *list, int i) {
  // A bad index gives null, which looks the same as a stored null element.
  if (!list || i < 0 || i >= list->count) return nullptr;
  return list->items[i];
}

void List_ReleaseEx(List **list, void (*release)(void **element)) {
  if (!list || !*list) return;
  List *l = *list;
  if (release)
    for (int i = 0; i < l->count; ++i) release(&l->items[i]);
  _free2(l->items);
  _free2(l);
  *list = nullptr;
}

struct Hash {
  HashNode **heads;
  HashNode **tails;
  int buckets;
  int count;
  Hash_HashFn hash;
  Hash_MatchFn match;
  Hash_ReleaseFn release;
};

int Hash_Bucket(int sum, int buckets) {
  int r = sum % buckets;
  // The remainder takes the sign of the sum: -7 % 5 is -2, which becomes bucket 3.
  return r < 0 ? r + buckets : r;
}

Hash *Hash_Create(int buckets, Hash_HashFn hash, Hash_MatchFn match, Hash_ReleaseFn release) {
  if (buckets <= 0) return nullptr;
  Hash *table = static_cast<Hash *>(_alloc2(sizeof(Hash)));
  if (!table) return nullptr;
  // One zeroed block holds both arrays, heads first and tails behind, so Hash_Release frees only
  // heads.
  table->heads = static_cast<HashNode **>(_alloc2(sizeof(HashNode *) * buckets * 2));
  if (!table->heads) {
    _free2(table);
    return nullptr;
  }
  table->tails = table->heads + buckets;
  table->buckets = buckets;
  table->hash = hash;
  table->match = match;
  table->release = release;
  return table;
}

// Does not look for an equal key. A second item under the same key joins the chain behind the
// first, and Hash_Find keeps returning the first.
int Hash_Add(Hash *table, const char *key, void *item) {
  if (!table) return 0;
  HashNode *node = static_cast<HashNode *>(_alloc2(sizeof(HashNode)));
  if (!node) return 0;
  // Appended at the chain's end: enumeration within a bucket follows insertion.
  int b = Hash_Bucket(table->hash(key), table->buckets);
  node->item = item;
  if (table->tails[b])
    table->tails[b]->next = node;
  else
    table->heads[b] = node;
  table->tails[b] = node;
  ++table->count;
  return 1;
}

void *Hash_Find(const Hash *table, const char *key) {
  if (!table) return nullptr;
  for (HashNode *n = table->heads[Hash_Bucket(table->hash(key), table->buckets)]; n; n = n->next)
    if (table->match(n->item, key)) return n->item;
  return nullptr;
}

int Hash_GetCount(const Hash *table) { return table ? table->count : 0; }

void Hash_Enum(const Hash *table, Hash_EnumFn callback, void *user) {
  if (!table) return;
  // The callback's result is not used, so the walk visits every item. The node is read again after
  // the callback returns, so the callback must not release the table.
  for (int b = 0; b < table->buckets; ++b)
    for (HashNode *n = table->heads[b]; n; n = n->next) callback(user, n->item);
}

void Hash_Release(Hash **table) {
  if (!table || !*table) return;
  Hash *t = *table;
  for (int b = 0; b < t->buckets; ++b) {
    HashNode *n = t->heads[b];
    while (n) {
      // The link is read before the node that holds it is freed.
      HashNode *next = n->next;
      if (t->release) t->release(&n->item);
      _free2(n);
      n = next;
    }
  }
  _free2(t->heads);
  _free2(t);
  *table = nullptr;
}
