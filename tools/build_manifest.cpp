#include "build_manifest.h"

#include <cstdio>

#include "tool.h"

namespace tool {

std::string HashBytes(const std::string &bytes) {
  uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull ^ bytes.size();
  for (unsigned char c : bytes) {
    a = (a ^ c) * 0x100000001b3ull;
    b = (b ^ c) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
  }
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
Message Bytes(const std::string &s) { return Message::binary(std::vector<uint8_t>(s.begin(), s.end())); }
std::string FromBytes(const Message &m) {
  const auto &b = m.get_binary();
  return std::string(b.begin(), b.end());
}
}  // namespace

bool LoadManifest(const std::string &outDir, Manifest *m) {
  std::string bytes;
  if (!ReadFile(outDir + "/" + MANIFEST_NAME, &bytes)) return false;
  Message doc = Message::from_cbor(bytes, true, false);
  if (doc.is_discarded() || !doc.is_object() || doc.value("version", 0) != 1) return false;
  try {
    m->key = doc["key"];
    for (const Message &f : doc["flags"]) m->flags.push_back(FromBytes(f));
    for (auto it = doc["scripts"].begin(); it != doc["scripts"].end(); ++it) {
      ManifestEntry e;
      const Message &v = it.value();
      e.hash = v["hash"];
      e.size = v["size"];
      e.mtime = v["mtime"];
      e.inode = v["inode"];
      for (const Message &f : v["added"]) e.added.push_back(FromBytes(f));
      e.reply = v["reply"];
      m->scripts.emplace(it.key(), std::move(e));
    }
  } catch (const nlohmann::json::exception &) {
    *m = Manifest();  // damaged: build as if there were none
    return false;
  }
  return true;
}

bool SaveManifest(const std::string &outDir, const Manifest &m) {
  Message doc = {{"version", 1}, {"key", m.key}, {"flags", Message::array()}, {"scripts", Message::object()}};
  for (const std::string &f : m.flags) doc["flags"].push_back(Bytes(f));
  for (const auto &[name, e] : m.scripts) {
    Message v = {{"hash", e.hash},   {"size", e.size},   {"mtime", e.mtime},
                 {"inode", e.inode}, {"added", Message::array()}, {"reply", e.reply}};
    for (const std::string &f : e.added) v["added"].push_back(Bytes(f));
    doc["scripts"][name] = std::move(v);
  }
  std::vector<uint8_t> cbor = Message::to_cbor(doc);
  return WriteOutputWith(
      outDir + "/" + MANIFEST_NAME,
      [&](int fd) { return WriteAll(fd, std::string(cbor.begin(), cbor.end())); }, false);
}

}  // namespace tool
