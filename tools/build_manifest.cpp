#include "build_manifest.h"

#include <cstdio>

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
const char MAGIC[] = "scenac manifest 3\n";
const size_t CHECK = 32;  // hex digits of HashBytes
}  // namespace

bool LoadManifest(const std::string &outDir, Manifest *m) {
  std::string bytes;
  if (!ReadFile(outDir + "/" + MANIFEST_NAME, &bytes)) return false;
  const size_t magic = sizeof MAGIC - 1;
  if (bytes.size() < magic + CHECK || bytes.compare(0, magic, MAGIC) != 0) return false;
  size_t body = bytes.size() - CHECK;
  if (bytes.compare(body, CHECK, HashBytes(bytes.data(), body)) != 0) return false;
  ByteReader in(bytes.data() + magic, body - magic);
  size_t n = 0;
  // An entry takes at least a byte for each of its name, hash, three
  // numbers and flag list, and for each of its reply's nine fields and
  // eight lists.
  const size_t entryBytes = 6 + 9 + 8;
  bool ok = in.Bytes(&m->key) && in.Strings(&m->flags) && in.Count(&n, entryBytes);
  for (size_t i = 0; ok && i < n; ++i) {
    std::string name;
    ManifestEntry e;
    uint64_t inode;
    int64_t size, mtime;
    ok = in.Bytes(&name) && in.Bytes(&e.hash) && in.Signed(&size) && in.Signed(&mtime) && in.Number(&inode) &&
         in.Strings(&e.added) && Decode(&in, &e.reply);
    e.size = size;
    e.mtime = mtime;
    e.inode = inode;
    // Written in name order: each entry goes at the end.
    if (ok) m->scripts.emplace_hint(m->scripts.end(), std::move(name), std::move(e));
  }
  if (!ok || !in.atEnd()) {
    *m = Manifest();  // damaged: build as if there were none
    return false;
  }
  m->bytes = std::move(bytes);
  return true;
}

bool SaveManifest(const std::string &outDir, const Manifest &m, const std::string &was) {
  ByteWriter w;
  w.out() = MAGIC;
  w.Bytes(m.key);
  w.Strings(m.flags);
  w.Number(m.scripts.size());
  for (const auto &[name, e] : m.scripts) {
    w.Bytes(name);
    w.Bytes(e.hash);
    w.Signed(e.size);
    w.Signed(e.mtime);
    w.Number(e.inode);
    w.Strings(e.added);
    Encode(e.reply, &w);
  }
  w.out() += HashBytes(w.out());
  if (w.out() == was) return true;
  return WriteOutputWith(
      outDir + "/" + MANIFEST_NAME, [&](int fd) { return WriteAll(fd, w.out()); });
}

}  // namespace tool
