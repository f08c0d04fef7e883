#include "build_manifest.h"

#include <algorithm>
#include <cstdio>
#include <thread>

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
// Decodes the replies, each a part of its own, on a few threads: a build
// with nothing to do spends most of its time here.
bool DecodeReplies(const std::vector<ByteReader> &parts, std::vector<ManifestEntry> *entries) {
  const size_t n = parts.size();
  std::vector<char> ok(n, 0);
  auto decode = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      ByteReader in = parts[i];
      ManifestEntry &e = (*entries)[i];
      ok[i] = DecodeKeeping(&in, &e.reply, &e.diagnostics) && in.atEnd();
    }
  };
  // A thread costs less than the decoding of a few replies; every build
  // that reads a manifest takes this way, small ones too.
  size_t threads = std::min<size_t>({4, std::max(1u, std::thread::hardware_concurrency()), std::max<size_t>(n, 1)});
  size_t chunk = (n + threads - 1) / threads;
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) {
    size_t from = std::min(n, t * chunk), to = std::min(n, from + chunk);
    try {
      helpers.emplace_back(decode, from, to);
    } catch (...) {
      decode(from, to);  // no thread to be had: here, then
    }
  }
  decode(0, std::min(n, chunk));
  for (std::thread &h : helpers) h.join();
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
  if (!ReadFile(outDir + "/" + MANIFEST_NAME, &bytes)) return none();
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
  std::vector<std::string> names;
  std::vector<ManifestEntry> entries;
  std::vector<ByteReader> replies;
  for (size_t i = 0; ok && i < n; ++i) {
    std::string name;
    ManifestEntry e;
    ByteReader reply(nullptr, 0);
    uint64_t inode = 0;
    int64_t size = 0, mtime = 0, ctime = 0;
    ok = in.Bytes(&name) && in.Bytes(&e.hash) && in.Signed(&size) && in.Signed(&mtime) && in.Signed(&ctime) &&
         in.Number(&inode) && in.Strings(&e.added) && in.Part(&reply);
    e.size = size;
    e.mtime = mtime;
    e.ctime = ctime;
    e.inode = inode;
    names.push_back(std::move(name));
    entries.push_back(std::move(e));
    replies.push_back(reply);
  }
  ok = ok && in.atEnd() && DecodeReplies(replies, &entries);
  // Written in name order: each entry goes at the end.
  for (size_t i = 0; ok && i < entries.size(); ++i)
    m->scripts.emplace_hint(m->scripts.end(), std::move(names[i]), std::move(entries[i]));
  return ok || none();
}

bool SaveManifest(const std::string &outDir, const Manifest &m, const std::string &was) {
  ByteWriter w;
  w.out() = MAGIC;
  w.Bytes(m.key);
  w.Strings(m.flags);
  w.Signed(m.racyFrom);
  w.Number(m.scripts.size());
  for (const auto &[name, e] : m.scripts) {
    w.Bytes(name);
    w.Bytes(e.hash);
    w.Signed(e.size);
    w.Signed(e.mtime);
    w.Signed(e.ctime);
    w.Number(e.inode);
    w.Strings(e.added);
    if (e.diagnostics.count == 0) {
      w.Bytes(Encode(e.reply));
      continue;
    }
    // An entry kept as it was read: its diagnostics go back with it.
    CompileReply whole = e.reply;
    whole.diagnostics.clear();
    DecodeStored(e.diagnostics, &whole.diagnostics);
    w.Bytes(Encode(whole));
  }
  w.out() += HashBytes(w.out());
  if (w.out() == was) return true;
  return WriteOutputWith(
      outDir + "/" + MANIFEST_NAME, [&](int fd) { return WriteAll(fd, w.out()); });
}

}  // namespace tool
