// What a worker's compile of one script tells the build, and the compact
// binary form it travels and is kept in: a build of thousands of scripts
// decodes every reply, and a build with nothing to do reads them all back
// from the manifest, so the form is read and written without a parse tree.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/model.h"

namespace tool {

// A reference to another script: its name and label as written (UTF-8),
// and where each stands.
struct LinkRef {
  std::string script, label;
  model::Pos pos, labelPos;
};

// A diagnostic about a flag that no flag registration of the script knew.
struct UnregisteredUse {
  size_t diagnostic = 0;  // its index among the reply's diagnostics
  std::string flag;       // CP932
};

// The fields of the code that hold one flag's addresses: those of its
// value cell and those of the table's copy of its name, each list in the
// order of the code. A script reads a few flags in many places, so each
// name travels once.
struct FlagFields {
  std::string flag;  // CP932
  std::vector<uint32_t> cells, names;
};

// An unused-label warning, with the folded label it is about.
struct UnusedLabel {
  size_t diagnostic = 0;  // its index among the reply's diagnostics
  std::string label;
};

struct CompileReply {
  enum Outcome : uint8_t {
    NONE,     // not compiled
    DONE,     // compiled
    CLASH,    // its code would overwrite another script's: why names that one
    CRASHED,  // the worker died: why tells how
  };
  Outcome outcome = NONE;
  std::string why;
  int status = 1;  // the compile's exit status
  int errors = 0, warnings = 0;
  uint64_t size = 0;  // bytes of code
  int records = -1;  // -1: not counted (the build wrote no report)
  std::string hash;  // of the script's bytes the compile read
  std::string text;  // what the compile printed beside its diagnostics
  std::vector<model::Diagnostic> diagnostics;
  // By file, the lines the diagnostics and checks may show columns of
  // (the others empty).
  std::vector<std::pair<std::string, std::string>> sources;
  std::vector<std::string> added;          // CP932 flags it registers
  std::vector<std::string> labels;         // its labels, folded CP932
  std::vector<std::string> usedElsewhere;  // its labels other scripts jumped to when it compiled
  std::vector<LinkRef> refs;
  // The files it names, in this form (EncodeAssets): only a build with
  // asset folders reads them, and a build with nothing to do decodes every
  // reply.
  std::string assets;
  std::vector<UnregisteredUse> unregistered;
  // Of a compile made before the game's flags and label uses were known:
  // whether it holds for them too once its flag addresses are moved and the
  // warnings about labels other scripts use are dropped (no read of a flag
  // it did not know, every flag address accounted for), with what that takes.
  bool movable = false;
  std::vector<FlagFields> flagFields;
  std::vector<UnusedLabel> unusedLabels;

  bool compiled() const { return outcome == DONE; }
};

// Appends values in a fixed byte form: unsigned numbers as base-128
// varints, signed ones zigzagged, strings with their length before them.
class ByteWriter {
 public:
  void Number(uint64_t v);
  void Signed(int64_t v);
  void Bytes(const std::string &s);
  void Strings(const std::vector<std::string> &list);
  std::string &out() { return out_; }

 private:
  std::string out_;
};

// Reads what ByteWriter wrote; after the first fault every read fails
// and ok() is false, so a damaged file cannot be read past its end.
class ByteReader {
 public:
  ByteReader(const char *data, size_t size) : at_(data), end_(data + size) {}
  explicit ByteReader(const std::string &s) : ByteReader(s.data(), s.size()) {}
  bool Number(uint64_t *v);
  bool Signed(int64_t *v);
  bool Int(int *v);
  bool Bytes(std::string *s);
  // The bytes behind a length, where they are.
  bool View(std::string_view *s);
  bool Strings(std::vector<std::string> *list);
  // Bytes behind their length, as a reader of their own.
  bool Part(ByteReader *part);
  // A count of items each at least bytes long: never more than the
  // bytes left can hold, so a damaged count cannot make a reader reserve
  // or loop far beyond the input.
  bool Count(size_t *n, size_t least = 1);
  bool ok() const { return ok_; }
  size_t left() const { return static_cast<size_t>(end_ - at_); }
  const char *data() const { return at_; }
  bool atEnd() const { return at_ == end_; }

 private:
  bool Fail() { return ok_ = false; }
  const char *at_, *end_;
  bool ok_ = true;
};

void Encode(const CompileReply &r, ByteWriter *w);
std::string Encode(const CompileReply &r);
// false when the bytes are not a whole reply.
bool Decode(ByteReader *in, CompileReply *r);
bool Decode(const std::string &bytes, CompileReply *r);
// A reply's diagnostics left in their byte form: a build with nothing to
// compile reads hundreds of thousands from its manifest only to print them.
struct StoredDiagnostics {
  ByteReader bytes{nullptr, 0};
  size_t count = 0;
  bool oneFile = true;  // all of them about one file (their related notes aside):
  std::string file;     // this one
};
// As Decode, but the diagnostics, checked whole as Decode checks them, are
// left in *stored and r->diagnostics is empty.
bool DecodeKeeping(ByteReader *in, CompileReply *r, StoredDiagnostics *stored);
// The diagnostics of a reply DecodeKeeping read, appended to out.
bool DecodeStored(const StoredDiagnostics &stored, std::vector<model::Diagnostic> *out);
// What the text form prints of a stored diagnostic without notes or
// related places, its strings where they are stored.
struct StoredFields {
  model::Diagnostic::Severity severity = model::Diagnostic::Error;
  std::string_view file, rule, message;
  int messageId = -1;
  model::Pos pos;
};
// The fields of the diagnostics DecodeKeeping read that are about file,
// into out (emptied first); false when one of them has notes or related
// places.
bool ReadStoredFields(const StoredDiagnostics &stored, std::string_view file, std::vector<StoredFields> *out);
// The file and place of each diagnostic DecodeKeeping read, in order.
bool ReadStoredPlaces(const StoredDiagnostics &stored, std::vector<std::pair<std::string_view, model::Pos>> *out);
// Writes r as Encode does, with the stored diagnostics in the place of
// r.diagnostics (which are to be none): their bytes as they are, where a
// decode and encode again would cost a string for each of their fields.
// false when the stored bytes do not read.
bool EncodeWithStored(const CompileReply &r, const StoredDiagnostics &stored, ByteWriter *w);
std::string EncodeAssets(const std::vector<model::Asset> &assets);
bool DecodeAssets(const std::string &bytes, std::vector<model::Asset> *assets);
// Everything a diagnostic says, as one string: the same fault reported by
// many compiles is known by it.
std::string EncodeDiagnostic(const model::Diagnostic &d);

}  // namespace tool
