// The build's readers of bytes it did not write itself this run: a
// worker's reply, and the manifest a former build left in the output
// folder, with any damage. Neither may read past its bytes or reserve far
// beyond them, and what one accepts must come back the same: a reply read
// whole and a reply read with its diagnostics left in their bytes agree,
// and written and read again it is written alike.
//
// Input: one options byte (bit 0: the rest is the body of a manifest,
// between its first line and the hash that ends it; else one reply).
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tools/build_manifest.h"
#include "tools/build_reply.h"
#include "tools/tool.h"

namespace {
std::string Diagnostics(const std::vector<model::Diagnostic> &list) {
  std::string out;
  for (const model::Diagnostic &d : list) out += tool::EncodeDiagnostic(d);
  return out;
}

// What a reply read with its diagnostics kept in their bytes says, those
// read back.
std::string Whole(tool::CompileReply reply, const tool::StoredDiagnostics &stored) {
  if (!tool::DecodeStored(stored, &reply.diagnostics)) Fuzz_Fail("kept diagnostics do not read back");
  std::vector<tool::StoredFields> fields;
  if (tool::ReadStoredFields(stored, stored.file, &fields)) {
    size_t k = 0;
    for (const model::Diagnostic &d : reply.diagnostics) {
      if (d.file != stored.file) continue;
      if (k >= fields.size() || fields[k].message != d.message || fields[k].pos.line != d.pos.line)
        Fuzz_Fail("a stored diagnostic's fields differ from the diagnostic");
      ++k;
    }
    if (k != fields.size()) Fuzz_Fail("stored fields of diagnostics that are not there");
  }
  std::vector<model::Asset> assets;
  tool::DecodeAssets(reply.assets, &assets);
  return tool::Encode(reply);
}

void OneReply(const std::string &bytes) {
  tool::CompileReply whole, kept;
  tool::StoredDiagnostics stored;
  bool read = tool::Decode(bytes, &whole);
  tool::ByteReader in(bytes);
  bool keptRead = tool::DecodeKeeping(&in, &kept, &stored) && in.atEnd();
  if (read != keptRead) Fuzz_Fail("the two readers of a reply disagree");
  if (!read) return;
  std::string encoded = tool::Encode(whole);
  if (Whole(kept, stored) != encoded) Fuzz_Fail("a reply read with its diagnostics kept differs");
  tool::CompileReply again;
  if (!tool::Decode(encoded, &again) || tool::Encode(again) != encoded) Fuzz_Fail("a written reply reads back otherwise");
  if (Diagnostics(again.diagnostics) != Diagnostics(whole.diagnostics)) Fuzz_Fail("diagnostics read back otherwise");
}

// The manifest's first line, as the build writes it.
std::string g_magic;

void OneManifest(const std::string &body) {
  std::string file = g_magic + body;
  file += tool::HashBytes(file);
  Fuzz_WriteFile("in/.scenac-manifest", reinterpret_cast<const uint8_t *>(file.data()), file.size());
  tool::Manifest m;
  if (!tool::LoadManifest("in", &m)) {
    if (!m.scripts.empty() || !m.bytes.empty()) Fuzz_Fail("a refused manifest left entries behind");
    return;
  }
  // Saved, it is a manifest that reads back as the same one.
  std::string saved, resaved;
  if (!tool::SaveManifest("out", m) || !tool::ReadFile("out/.scenac-manifest", &saved))
    Fuzz_Fail("an accepted manifest is not saved");
  tool::Manifest back;
  if (!tool::LoadManifest("out", &back)) Fuzz_Fail("a saved manifest does not load");
  if (back.scripts.size() != m.scripts.size()) Fuzz_Fail("a saved manifest lost entries");
  if (!tool::SaveManifest("out", back) || !tool::ReadFile("out/.scenac-manifest", &resaved) || resaved != saved)
    Fuzz_Fail("a manifest saved twice differs");
  for (auto &[name, e] : m.scripts) Whole(e.reply, e.diagnostics);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Fuzz_Setup();
  if (mkdir("in", 0700) != 0 || mkdir("out", 0700) != 0) Fuzz_Fail("no folders");
  tool::SaveManifest("out", tool::Manifest());
  std::string empty;
  if (!tool::ReadFile("out/.scenac-manifest", &empty)) Fuzz_Fail("no manifest written");
  g_magic = empty.substr(0, empty.find('\n') + 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
  if (data[0] & 1)
    OneManifest(rest);
  else
    OneReply(rest);
  return 0;
}
