#include "build_manifest.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "threads.h"
#include "tool.h"

namespace tool {

namespace {
uint64_t Word(const unsigned char *p) {
  uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = w << 8 | p[i];
  return w;
}

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}
}  // namespace

// Eight bytes a step, in two lanes of different multipliers: a build hashes
// every script it has not seen before, tens of megabytes for a game.
std::string HashBytes(const std::string &bytes) { return HashBytes(bytes.data(), bytes.size()); }

std::string HashBytes(const char *data, size_t n) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
  uint64_t a = 0xcbf29ce484222325ull ^ n, b = 0x84222325cbf29ce4ull + n;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w = Word(p);
    a = (a ^ w) * 0x9e3779b97f4a7c15ull;
    a ^= a >> 29;
    b = (b + w) * 0xbf58476d1ce4e5b9ull;
    b ^= b >> 31;
  }
  unsigned char tail[8] = {0};
  for (size_t i = 0; i < n; ++i) tail[i] = p[i];
  a = Mix(a ^ Word(tail));
  b = Mix(b + Word(tail) + n);
  char hex[33];
  snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(a),
           static_cast<unsigned long long>(b));
  return hex;
}

std::string ToolHash() {
  std::string self;
  if (!ReadFile("/proc/self/exe", &self)) return "";
  return HashBytes(self);
}

namespace {
// The form's first bytes: another form, or another kind of file, is no
// manifest, and the build starts afresh. The hash of everything before it
// ends the file, so a manifest damaged anywhere is none either.
const char MAGIC[] = "scenac manifest 7\n";
const size_t CHECK = 32;  // hex digits of HashBytes
}  // namespace

namespace {
// Reads the whole file into bytes. A manifest is tens of megabytes: its
// room is asked for in large pages where the system has them, which spares
// the tens of thousands of faults of small ones.
bool ReadManifestFile(const std::string &path, std::string *bytes) {
  bytes->clear();
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes->reserve(static_cast<size_t>(st.st_size));
#ifdef MADV_HUGEPAGE
    const uintptr_t huge = 2u << 20;
    uintptr_t from = (reinterpret_cast<uintptr_t>(bytes->data()) + huge - 1) & ~(huge - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(bytes->data()) + bytes->capacity()) & ~(huge - 1);
    if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);  // advice only
#endif
  }
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes->append(chunk, n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// An entry after its name: the file's hash and stat, the flags it
// registers and its reply.
bool ReadEntry(ByteReader *in, ManifestEntry *e) {
  uint64_t inode = 0;
  int64_t size = 0, mtime = 0, ctime = 0;
  ByteReader reply(nullptr, 0);
  if (!in->Bytes(&e->hash) || !in->Signed(&size) || !in->Signed(&mtime) || !in->Signed(&ctime) ||
      !in->Number(&inode) || !in->Strings(&e->added) || !in->Part(&reply))
    return false;
  e->size = size;
  e->mtime = mtime;
  e->ctime = ctime;
  e->inode = inode;
  return DecodeKeeping(&reply, &e->reply, &e->diagnostics) && reply.atEnd();
}

// Steps over what ReadEntry reads, to the next entry's name.
bool SkipEntry(ByteReader *in) {
  std::string_view text;
  uint64_t number;
  int64_t value;
  size_t n;
  ByteReader reply(nullptr, 0);
  if (!in->View(&text) || !in->Signed(&value) || !in->Signed(&value) || !in->Signed(&value) ||
      !in->Number(&number) || !in->Count(&n))
    return false;
  for (size_t i = 0; i < n; ++i)
    if (!in->View(&text)) return false;
  return in->Part(&reply);
}

// Reads the entries, each from its own bytes and into its own place, on a
// few threads: a build with nothing to do spends most of its time here.
bool ReadEntries(const std::vector<std::pair<ByteReader, ManifestEntry *>> &entries) {
  const size_t n = entries.size();
  std::vector<char> ok(n, 0);
  auto read = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      ByteReader in = entries[i].first;
      ok[i] = ReadEntry(&in, entries[i].second) && in.atEnd();
    }
  };
  // A thread costs less than the decoding of a few replies; every build
  // that reads a manifest takes this way, small ones too.
  size_t threads = std::min(ThreadsFor(4), std::max<size_t>(n, 1));
  size_t chunk = (n + threads - 1) / threads;
  RunParts(threads, [&](size_t t) {
    size_t from = std::min(n, t * chunk);
    read(from, std::min(n, from + chunk));
  });
  return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
}
}  // namespace

bool LoadManifest(const std::string &outDir, Manifest *m) {
  // Read where it stays: the entries' diagnostics are left in it.
  std::string &bytes = m->bytes;
  auto none = [m] {
    *m = Manifest();  // damaged: build as if there were none
    return false;
  };
  if (!ReadManifestFile(outDir + "/" + MANIFEST_NAME, &bytes)) return none();
  const size_t magic = sizeof MAGIC - 1;
  if (bytes.size() < magic + CHECK || bytes.compare(0, magic, MAGIC) != 0) return none();
  size_t body = bytes.size() - CHECK;
  if (bytes.compare(body, CHECK, HashBytes(bytes.data(), body)) != 0) return none();
  ByteReader in(bytes.data() + magic, body - magic);
  size_t n = 0;
  // An entry takes at least a byte for each of its name, hash, four
  // numbers, flag list and reply's length, and for each of its reply's
  // nine fields and eight lists.
  const size_t entryBytes = 8 + 9 + 8;
  bool ok = in.Bytes(&m->key) && in.Strings(&m->flags) && in.Signed(&m->racyFrom) && in.Count(&n, entryBytes);
  // Only the names are read here, each entry made in its place in the map
  // and read there afterwards; written in name order, each goes at the end.
  std::vector<std::pair<ByteReader, ManifestEntry *>> entries;
  entries.reserve(ok ? n : 0);
  for (size_t i = 0; ok && i < n; ++i) {
    std::string name;
    if (!in.Bytes(&name)) return none();
    const size_t had = m->scripts.size();
    auto made = m->scripts.emplace_hint(m->scripts.end(), std::move(name), ManifestEntry());
    if (m->scripts.size() == had) return none();  // a name twice: no manifest wrote that
    const char *from = in.data();
    ok = SkipEntry(&in);
    entries.emplace_back(ByteReader(from, static_cast<size_t>(in.data() - from)), &made->second);
  }
  ok = ok && in.atEnd() && ReadEntries(entries);
  return ok || none();
}

bool SaveManifest(const std::string &outDir, const Manifest &m, const std::string &was) {
  ByteWriter w;
  w.out() = MAGIC;
  w.Bytes(m.key);
  w.Strings(m.flags);
  w.Signed(m.racyFrom);
  w.Number(m.scripts.size());
  ByteWriter reply;
  for (const auto &[name, e] : m.scripts) {
    w.Bytes(name);
    w.Bytes(e.hash);
    w.Signed(e.size);
    w.Signed(e.mtime);
    w.Signed(e.ctime);
    w.Number(e.inode);
    w.Strings(e.added);
    // An entry's diagnostics left in their bytes, as read from the last
    // manifest or a worker's reply, go back as they are.
    reply.out().clear();
    if (!EncodeWithStored(e.reply, e.diagnostics, &reply)) return false;
    w.Bytes(reply.out());
  }
  w.out() += HashBytes(w.out());
  if (w.out() == was) return true;
  return WriteOutputWith(
      outDir + "/" + MANIFEST_NAME, [&](int fd) { return WriteAll(fd, w.out()); });
}

}  // namespace tool
