#include "build_reply.h"

#include <algorithm>
#include <cstdint>

namespace tool {

namespace {
// Reads a count and then that many items, each kept only once it has been
// read whole. Room is made at once only for as many items as would take no
// more memory than the bytes left: a damaged count costs no more than the
// file's own size.
template <class T, class ReadItem>
bool ReadList(ByteReader *in, size_t least, std::vector<T> *list, ReadItem read) {
  size_t n;
  if (!in->Count(&n, least)) return false;
  list->clear();
  list->reserve(std::min(n, in->left() / sizeof(T)));
  for (size_t i = 0; i < n; ++i) {
    T item;
    if (!read(&item)) return false;
    list->push_back(std::move(item));
  }
  return true;
}
}  // namespace

void ByteWriter::Number(uint64_t v) {
  while (v >= 0x80) {
    out_ += static_cast<char>(0x80 | (v & 0x7F));
    v >>= 7;
  }
  out_ += static_cast<char>(v);
}

void ByteWriter::Signed(int64_t v) {
  Number((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}

void ByteWriter::Bytes(const std::string &s) {
  Number(s.size());
  out_ += s;
}

void ByteWriter::Strings(const std::vector<std::string> &list) {
  Number(list.size());
  for (const std::string &s : list) Bytes(s);
}

bool ByteReader::Number(uint64_t *v) {
  // Most numbers of a reply are below 128, a byte each.
  if (ok_ && at_ != end_ && !(static_cast<unsigned char>(*at_) & 0x80)) {
    *v = static_cast<unsigned char>(*at_++);
    return true;
  }
  *v = 0;
  for (int shift = 0; ok_ && shift < 64; shift += 7) {
    if (at_ == end_) return Fail();
    unsigned char c = static_cast<unsigned char>(*at_++);
    *v |= static_cast<uint64_t>(c & 0x7F) << shift;
    if (!(c & 0x80)) return true;
  }
  return Fail();
}

bool ByteReader::Signed(int64_t *v) {
  uint64_t u;
  if (!Number(&u)) return false;
  *v = static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
  return true;
}

bool ByteReader::Int(int *v) {
  int64_t wide;
  if (!Signed(&wide) || wide < INT32_MIN || wide > INT32_MAX) return Fail();
  *v = static_cast<int>(wide);
  return true;
}

bool ByteReader::Count(size_t *n, size_t least) {
  uint64_t v;
  if (!Number(&v) || v > static_cast<uint64_t>(end_ - at_) / (least ? least : 1)) return Fail();
  *n = static_cast<size_t>(v);
  return true;
}

bool ByteReader::Bytes(std::string *s) {
  size_t n;
  if (!Count(&n)) return false;
  s->assign(at_, n);
  at_ += n;
  return true;
}

bool ByteReader::View(std::string_view *s) {
  size_t n;
  if (!Count(&n)) return false;
  *s = std::string_view(at_, n);
  at_ += n;
  return true;
}

bool ByteReader::Part(ByteReader *part) {
  size_t n;
  if (!Count(&n)) return false;
  *part = ByteReader(at_, n);
  at_ += n;
  return true;
}

bool ByteReader::Strings(std::vector<std::string> *list) {
  return ReadList(this, 1, list, [this](std::string *s) { return Bytes(s); });
}

namespace {
// The fewest bytes each kind of item takes in this form (every number,
// string and count at least one byte): what a count is checked against.
const size_t POS_BYTES = 3;
const size_t DIAGNOSTIC_BYTES = 1 + 1 + POS_BYTES + 1 + 1 + 1 + 1 + 1 + 1;
const size_t RELATED_BYTES = 1 + POS_BYTES + 1;
const size_t SOURCE_BYTES = 2;
const size_t REF_BYTES = 1 + 1 + 2 * POS_BYTES;
const size_t ASSET_BYTES = 1 + 1 + POS_BYTES;
const size_t NAMED_BYTES = 2;  // a diagnostic's number and a name
const size_t FLAG_FIELDS_BYTES = 3;  // a name and two counts

// A list of names, each tied to one of the reply's diagnostics by its
// number (the flag a diagnostic says is unregistered, the label it says is
// unused).
template <class T>
void WriteNamed(ByteWriter *w, const std::vector<T> &list, std::string T::*name) {
  w->Number(list.size());
  for (const T &item : list) {
    w->Number(item.diagnostic);
    w->Bytes(item.*name);
  }
}

template <class T>
bool ReadNamed(ByteReader *in, size_t diagnostics, std::vector<T> *list, std::string T::*name) {
  return ReadList(in, NAMED_BYTES, list, [&](T *item) {
    uint64_t k;
    if (!in->Number(&k) || k >= diagnostics || !in->Bytes(&(item->*name))) return false;
    item->diagnostic = static_cast<size_t>(k);
    return true;
  });
}

// File names repeat in every diagnostic of a reply: each is written once,
// then named by its number.
class Files {
 public:
  void Write(ByteWriter *w, const std::string &name) {
    auto at = std::find(names_.begin(), names_.end(), name);
    w->Number(static_cast<uint64_t>(at - names_.begin()));
    if (at == names_.end()) {
      w->Bytes(name);
      names_.push_back(name);
    }
  }
  bool Read(ByteReader *in, std::string *name) {
    uint64_t i;
    if (!in->Number(&i) || i > names_.size()) return false;
    if (i < names_.size()) return *name = names_[i], true;
    if (!in->Bytes(name)) return false;
    names_.push_back(*name);
    return true;
  }
  // Reads a name as Read does, but gives only its number.
  bool Skip(ByteReader *in, uint64_t *i) {
    if (!in->Number(i) || *i > names_.size()) return false;
    if (*i < names_.size()) return true;
    names_.emplace_back();
    return in->Bytes(&names_.back());
  }
  const std::string &Name(size_t i) const { return names_[i]; }

 private:
  std::vector<std::string> names_;
};

// Offsets in the order of the code, each as its distance from the one
// before it: most take a byte or two.
void WriteOffsets(ByteWriter *w, const std::vector<uint32_t> &offsets) {
  w->Number(offsets.size());
  uint32_t last = 0;
  for (uint32_t o : offsets) {
    w->Number(o - last);
    last = o;
  }
}

bool ReadOffsets(ByteReader *in, std::vector<uint32_t> *offsets) {
  uint64_t last = 0;
  return ReadList(in, 1, offsets, [&](uint32_t *o) {
    uint64_t step;
    if (!in->Number(&step) || step > UINT32_MAX - last) return false;
    last += step;
    *o = static_cast<uint32_t>(last);
    return true;
  });
}

void WritePos(ByteWriter *w, const model::Pos &p) {
  w->Signed(p.line);
  w->Signed(p.column);
  w->Signed(p.length);
}

bool ReadPos(ByteReader *in, model::Pos *p) { return in->Int(&p->line) && in->Int(&p->column) && in->Int(&p->length); }

void WriteDiagnostic(ByteWriter *w, Files *files, const model::Diagnostic &d) {
  w->Number(static_cast<uint64_t>(d.severity));
  files->Write(w, d.file);
  WritePos(w, d.pos);
  w->Bytes(d.rule);
  w->Signed(d.messageId);
  w->Bytes(d.message);
  w->Bytes(d.subject);
  w->Strings(d.notes);
  w->Number(d.related.size());
  for (const model::Related &r : d.related) {
    files->Write(w, r.file);
    WritePos(w, r.pos);
    w->Bytes(r.message);
  }
}

// Checks a diagnostic as ReadDiagnostic reads it, without its strings;
// file: the number of its file's name.
bool SkipDiagnostic(ByteReader *in, Files *files, uint64_t *file) {
  uint64_t severity, name;
  std::string_view text;
  model::Pos pos;
  int id;
  size_t n;
  if (!in->Number(&severity) || severity > model::Diagnostic::Note || !files->Skip(in, file) || !ReadPos(in, &pos) ||
      !in->View(&text) || !in->Int(&id) || !in->View(&text) || !in->View(&text) || !in->Count(&n, 1))
    return false;
  for (size_t i = 0; i < n; ++i)
    if (!in->View(&text)) return false;
  if (!in->Count(&n, RELATED_BYTES)) return false;
  for (size_t i = 0; i < n; ++i)
    if (!files->Skip(in, &name) || !ReadPos(in, &pos) || !in->View(&text)) return false;
  return true;
}

bool ReadDiagnostic(ByteReader *in, Files *files, model::Diagnostic *d) {
  uint64_t severity;
  if (!in->Number(&severity) || severity > model::Diagnostic::Note) return false;
  d->severity = static_cast<model::Diagnostic::Severity>(severity);
  return files->Read(in, &d->file) && ReadPos(in, &d->pos) && in->Bytes(&d->rule) && in->Int(&d->messageId) &&
         in->Bytes(&d->message) && in->Bytes(&d->subject) && in->Strings(&d->notes) &&
         ReadList(in, RELATED_BYTES, &d->related, [&](model::Related *r) {
           return files->Read(in, &r->file) && ReadPos(in, &r->pos) && in->Bytes(&r->message);
         });
}
}  // namespace

namespace {
void EncodeHead(const CompileReply &r, ByteWriter *w) {
  w->Number(r.outcome);
  w->Bytes(r.why);
  w->Signed(r.status);
  w->Signed(r.errors);
  w->Signed(r.warnings);
  w->Number(r.size);
  w->Signed(r.records);
  w->Bytes(r.hash);
  w->Bytes(r.text);
}

// What follows the diagnostics, whose file names are in files.
void EncodeRest(const CompileReply &r, Files *files, ByteWriter *w) {
  w->Number(r.sources.size());
  for (const auto &s : r.sources) {
    files->Write(w, s.first);
    w->Bytes(s.second);
  }
  w->Strings(r.added);
  w->Strings(r.labels);
  w->Strings(r.usedElsewhere);
  w->Number(r.refs.size());
  for (const LinkRef &ref : r.refs) {
    w->Bytes(ref.script);
    w->Bytes(ref.label);
    WritePos(w, ref.pos);
    WritePos(w, ref.labelPos);
  }
  w->Bytes(r.assets);
  WriteNamed(w, r.unregistered, &UnregisteredUse::flag);
  w->Number(r.movable);
  w->Number(r.flagFields.size());
  for (const FlagFields &f : r.flagFields) {
    w->Bytes(f.flag);
    WriteOffsets(w, f.cells);
    WriteOffsets(w, f.names);
  }
  WriteNamed(w, r.unusedLabels, &UnusedLabel::label);
}
}  // namespace

void Encode(const CompileReply &r, ByteWriter *w) {
  EncodeHead(r, w);
  Files files;
  w->Number(r.diagnostics.size());
  for (const model::Diagnostic &d : r.diagnostics) WriteDiagnostic(w, &files, d);
  EncodeRest(r, &files, w);
}

bool EncodeWithStored(const CompileReply &r, const StoredDiagnostics &stored, ByteWriter *w) {
  if (!stored.count) return Encode(r, w), true;
  EncodeHead(r, w);
  // The names the stored diagnostics give their files, so that the text
  // kept after them numbers the files as they do.
  Files files;
  ByteReader in = stored.bytes;
  size_t n;
  uint64_t file;
  if (!in.Count(&n, DIAGNOSTIC_BYTES) || n != stored.count) return false;
  for (size_t i = 0; i < n; ++i)
    if (!SkipDiagnostic(&in, &files, &file)) return false;
  w->out().append(stored.bytes.data(), stored.bytes.left());
  EncodeRest(r, &files, w);
  return true;
}

std::string Encode(const CompileReply &r) {
  ByteWriter w;
  Encode(r, &w);
  return std::move(w.out());
}

namespace {
bool DecodeReply(ByteReader *in, CompileReply *r, StoredDiagnostics *stored) {
  *r = CompileReply();
  uint64_t outcome, size;
  if (!in->Number(&outcome) || outcome > CompileReply::CRASHED || !in->Bytes(&r->why) || !in->Int(&r->status) ||
      !in->Int(&r->errors) || !in->Int(&r->warnings) || !in->Number(&size) || !in->Int(&r->records) ||
      !in->Bytes(&r->hash) || !in->Bytes(&r->text))
    return false;
  r->outcome = static_cast<CompileReply::Outcome>(outcome);
  r->size = size;
  Files files;
  auto diagnostic = [&](model::Diagnostic *d) { return ReadDiagnostic(in, &files, d); };
  size_t diagnostics = 0;
  if (stored) {
    // Checked, not read: their file names are needed for what follows,
    // their strings not.
    const char *from = in->data();
    if (!in->Count(&diagnostics, DIAGNOSTIC_BYTES)) return false;
    for (size_t i = 0; i < diagnostics; ++i) {
      uint64_t file;
      if (!SkipDiagnostic(in, &files, &file)) return false;
      stored->oneFile = stored->oneFile && file == 0;  // the first name a reply writes is number 0
    }
    if (diagnostics) stored->file = files.Name(0);
    stored->bytes = ByteReader(from, static_cast<size_t>(in->data() - from));
    stored->count = diagnostics;
  } else {
    if (!ReadList(in, DIAGNOSTIC_BYTES, &r->diagnostics, diagnostic)) return false;
    diagnostics = r->diagnostics.size();
  }
  auto source = [&](std::pair<std::string, std::string> *s) {
    return files.Read(in, &s->first) && in->Bytes(&s->second);
  };
  auto ref = [&](LinkRef *ref) {
    return in->Bytes(&ref->script) && in->Bytes(&ref->label) && ReadPos(in, &ref->pos) && ReadPos(in, &ref->labelPos);
  };
  auto flagFields = [&](FlagFields *f) {
    return in->Bytes(&f->flag) && ReadOffsets(in, &f->cells) && ReadOffsets(in, &f->names);
  };
  uint64_t movable = 0;
  return ReadList(in, SOURCE_BYTES, &r->sources, source) && in->Strings(&r->added) && in->Strings(&r->labels) &&
         in->Strings(&r->usedElsewhere) && ReadList(in, REF_BYTES, &r->refs, ref) &&
         in->Bytes(&r->assets) &&
         ReadNamed(in, diagnostics, &r->unregistered, &UnregisteredUse::flag) && in->Number(&movable) &&
         movable <= 1 && (r->movable = movable != 0, true) &&
         ReadList(in, FLAG_FIELDS_BYTES, &r->flagFields, flagFields) &&
         ReadNamed(in, diagnostics, &r->unusedLabels, &UnusedLabel::label) && in->ok();
}
}  // namespace

bool Decode(ByteReader *in, CompileReply *r) { return DecodeReply(in, r, nullptr); }

bool DecodeKeeping(ByteReader *in, CompileReply *r, StoredDiagnostics *stored) {
  *stored = StoredDiagnostics();
  return DecodeReply(in, r, stored);
}

bool DecodeStored(const StoredDiagnostics &stored, std::vector<model::Diagnostic> *out) {
  ByteReader in = stored.bytes;
  Files files;
  size_t n;
  if (!in.Count(&n, DIAGNOSTIC_BYTES) || n != stored.count) return false;
  out->reserve(out->size() + n);
  for (size_t i = 0; i < n; ++i) {
    out->emplace_back();
    if (!ReadDiagnostic(&in, &files, &out->back())) return false;
  }
  return in.atEnd();
}

namespace {
// Calls each(fields, notes, related) with the fields of every diagnostic
// DecodeKeeping read and the counts of its notes and related places;
// false when each does or the bytes do not read.
template <class Each>
bool ForEachStored(const StoredDiagnostics &stored, const Each &each) {
  ByteReader in = stored.bytes;
  std::vector<std::string_view> files;  // as Files reads them, but where they are
  auto name = [&](std::string_view *s) {
    uint64_t i;
    if (!in.Number(&i) || i > files.size()) return false;
    if (i == files.size()) {
      files.emplace_back();
      if (!in.View(&files.back())) return false;
    }
    *s = files[i];
    return true;
  };
  size_t n;
  if (!in.Count(&n, DIAGNOSTIC_BYTES) || n != stored.count) return false;
  for (size_t i = 0; i < n; ++i) {
    StoredFields f;
    uint64_t severity, notes, related;
    std::string_view subject, text;
    if (!in.Number(&severity) || severity > model::Diagnostic::Note || !name(&f.file) || !ReadPos(&in, &f.pos) ||
        !in.View(&f.rule) || !in.Int(&f.messageId) || !in.View(&f.message) || !in.View(&subject) ||
        !in.Number(&notes))
      return false;
    f.severity = static_cast<model::Diagnostic::Severity>(severity);
    for (uint64_t k = 0; k < notes; ++k)
      if (!in.View(&text)) return false;
    if (!in.Number(&related)) return false;
    for (uint64_t k = 0; k < related; ++k) {
      model::Pos pos;
      if (!name(&text) || !ReadPos(&in, &pos) || !in.View(&text)) return false;
    }
    if (!each(f, notes, related)) return false;
  }
  return in.atEnd();
}
}  // namespace

bool ReadStoredFields(const StoredDiagnostics &stored, std::string_view file, std::vector<StoredFields> *out) {
  out->clear();
  out->reserve(stored.count);
  return ForEachStored(stored, [&](const StoredFields &f, uint64_t notes, uint64_t related) {
    if (f.file != file) return true;
    if (notes || related) return false;
    out->push_back(f);
    return true;
  });
}

bool ReadStoredPlaces(const StoredDiagnostics &stored, std::vector<std::pair<std::string_view, model::Pos>> *out) {
  out->clear();
  out->reserve(stored.count);
  return ForEachStored(stored, [&](const StoredFields &f, uint64_t, uint64_t) {
    out->emplace_back(f.file, f.pos);
    return true;
  });
}

std::string EncodeAssets(const std::vector<model::Asset> &assets) {
  ByteWriter w;
  w.Number(assets.size());
  for (const model::Asset &a : assets) {
    w.Number(static_cast<uint64_t>(a.kind));
    w.Bytes(a.name);
    WritePos(&w, a.pos);
  }
  return std::move(w.out());
}

bool DecodeAssets(const std::string &bytes, std::vector<model::Asset> *assets) {
  ByteReader in(bytes);
  return ReadList(&in, ASSET_BYTES, assets, [&](model::Asset *a) {
    uint64_t kind;
    if (!in.Number(&kind) || kind > static_cast<uint64_t>(model::AssetKind::Other) || !in.Bytes(&a->name) ||
        !ReadPos(&in, &a->pos))
      return false;
    a->kind = static_cast<model::AssetKind>(kind);
    return true;
  }) && in.atEnd();
}

std::string EncodeDiagnostic(const model::Diagnostic &d) {
  ByteWriter w;
  Files files;
  WriteDiagnostic(&w, &files, d);
  return std::move(w.out());
}

bool Decode(const std::string &bytes, CompileReply *r) {
  ByteReader in(bytes);
  return Decode(&in, r) && in.atEnd();
}

}  // namespace tool
