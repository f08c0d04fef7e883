// Heap, strings, pointer lists and chained hash tables of the container
// service. Every allocation of the library goes through _alloc2, so a test
// can make any one of them fail.
#pragma once
#include <cstddef>

void *_alloc2(size_t size);  // zero-filled block, or null
void _free2(void *p);        // null is ignored
// Like _alloc2 (and failed by the same switch) but not zero-filled: for
// blocks whose every byte is written before it is read. Freed with _free2.
void *Alloc_Raw(size_t size);

// Allocation-failure injection: the n-th _alloc2 call from now fails
// (n >= 1); 0 switches it off. Alloc_GetCount counts calls since the last
// Alloc_FailAt, so a test can learn how many sites a run has.
void Alloc_FailAt(long n);
long Alloc_GetCount();
// Counts one allocation of an allocator of its own (the low region) against
// the same switch; 0 when this one is to fail.
int Alloc_Permit();

char *String_CreateCopy(const char *text);
void String_Release(char **s);

struct List;
List *List_Create(int initial, int grow, int elementSize);
int List_Add(List *list, void *element);  // 1, or 0 when it cannot grow
int List_GetCount(const List *list);      // 0 for a null list
void *List_Ref(const List *list, int i);
void List_ReleaseEx(List **list, void (*release)(void **element));

typedef int (*Hash_HashFn)(const char *key);
typedef int (*Hash_MatchFn)(const void *item, const char *key);
typedef void (*Hash_ReleaseFn)(void **item);
typedef int (*Hash_EnumFn)(void *user, void *item);

struct Hash;
Hash *Hash_Create(int buckets, Hash_HashFn hash, Hash_MatchFn match, Hash_ReleaseFn release);
int Hash_Add(Hash *table, const char *key, void *item);  // 1, or 0 when out of memory
void *Hash_Find(const Hash *table, const char *key);
int Hash_GetCount(const Hash *table);
void Hash_Enum(const Hash *table, Hash_EnumFn callback, void *user);
void Hash_Release(Hash **table);
// The sum's bucket: a non-negative residue, so negative sums work and
// names whose sums differ by a multiple of the bucket count share one.
int Hash_Bucket(int sum, int buckets);
