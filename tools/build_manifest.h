// The build's record of its last run, kept in the output folder: for every
// script what its code depends on and what its compile reported, so the
// next build compiles only what changed and replays the rest.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "build_reply.h"

namespace tool {

const char *const MANIFEST_NAME = ".scenac-manifest";

struct ManifestEntry {
  std::string hash;  // of the script's bytes
  // The file as last seen, so an untouched file need not be read again:
  // times in nanoseconds (ctime 0 where the system keeps none).
  int64_t size = -1, mtime = -1, ctime = 0;
  uint64_t inode = 0;
  std::vector<std::string> added;  // CP932 flags the script registers
  CompileReply reply;              // what its compile reported, but its diagnostics
  StoredDiagnostics diagnostics;   // those, in the manifest's bytes
};

struct Manifest {
  std::string key;                 // tool, library, settings and macro file, hashed
  std::vector<std::string> flags;  // the registered flag set the scripts were compiled with
  // When the build that wrote it began (ns): files changed from about then
  // on may have changed again within the time stamp they were seen with,
  // and are hashed whatever their stat says.
  int64_t racyFrom = 0;
  std::map<std::string, ManifestEntry> scripts;  // by path relative to the root
  // The file as it was read: its entries' diagnostics are read from it, and
  // one that would be the same is not written again.
  std::string bytes;
};

// A 128-bit content hash in hex (two 64-bit lanes).
std::string HashBytes(const std::string &bytes);
std::string HashBytes(const char *data, size_t size);
// The hash of this program's own file: a new tool or library, a new key.
std::string ToolHash();

bool LoadManifest(const std::string &outDir, Manifest *m);
// Writes m, unless the file already holds these bytes (was).
bool SaveManifest(const std::string &outDir, const Manifest &m, const std::string &was = "");

}  // namespace tool
