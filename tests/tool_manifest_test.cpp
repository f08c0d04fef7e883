// The byte form in which workers answer the build and the manifest keeps
// their answers: what is written is read back whole, and a damaged file
// costs no more memory than its own size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "tools/build_reply.h"

namespace {
// The largest single allocation made while watching is on.
bool g_watching = false;
size_t g_largest = 0;
}  // namespace

void *operator new(size_t n) {
  if (g_watching && n > g_largest) g_largest = n;
  if (void *p = malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void *operator new[](size_t n) { return operator new(n); }
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }
void operator delete[](void *p, size_t) noexcept { free(p); }

namespace tool {
namespace {

CompileReply FullReply() {
  CompileReply r;
  r.outcome = CompileReply::DONE;
  r.why = "why";
  r.status = 1;
  r.errors = 2;
  r.warnings = -3;
  r.size = 1u << 20;
  r.records = 77;
  r.hash = "0123456789abcdef";
  r.text = "printed\n";
  model::Diagnostic d;
  d.severity = model::Diagnostic::Warning;
  d.file = "a.txt";
  d.pos = {4, 5, 6};
  d.rule = "unused-label";
  d.messageId = 12;
  d.message = "message";
  d.subject = "\x83\x65";
  d.notes = {"note one", "note two"};
  d.related = {{"b.txt", {1, 2, 3}, "there"}, {"a.txt", {0, 0, 0}, "here"}};
  r.diagnostics = {d, d};
  r.diagnostics[1].file = "b.txt";
  r.sources = {{"a.txt", "line\n"}, {"b.txt", ""}};
  r.added = {"\x89\x8d", "flag"};
  r.labels = {"start"};
  r.usedElsewhere = {"start", "end"};
  r.refs = {{"b.txt", "end", {3, 4, 5}, {3, 10, 3}}, {"c.txt", "", {5, 0, 5}, {-1, -1, 0}}};
  model::Asset a;
  a.kind = model::AssetKind::Other;
  a.name = "bg.png";
  a.pos = {7, 8, 9};
  r.assets = EncodeAssets({a});
  r.unregistered = {{1, "flag"}};
  r.movable = true;
  r.flagFields = {{"\x89\x8d", {8, 200, 70000}, {12}}, {"flag", {}, {4}}};
  return r;
}

TEST(ReplyForm, EveryFieldIsReadBackAsWritten) {
  CompileReply in = FullReply(), out;
  std::string bytes = Encode(in);
  ASSERT_TRUE(Decode(bytes, &out));
  EXPECT_EQ(Encode(out), bytes);
  EXPECT_EQ(out.hash, in.hash);
  EXPECT_EQ(out.records, in.records);
  ASSERT_EQ(out.diagnostics.size(), 2u);
  EXPECT_EQ(out.diagnostics[1].file, "b.txt");
  EXPECT_EQ(out.diagnostics[0].related[1].message, "here");
  EXPECT_EQ(out.refs[0].labelPos.column, 10);
  EXPECT_EQ(out.unregistered[0].flag, "flag");
  ASSERT_EQ(out.flagFields.size(), 2u);
  EXPECT_EQ(out.flagFields[0].cells, (std::vector<uint32_t>{8, 200, 70000}));
  EXPECT_EQ(out.flagFields[1].names, std::vector<uint32_t>{4});
  std::vector<model::Asset> assets;
  ASSERT_TRUE(DecodeAssets(out.assets, &assets));
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0].kind, model::AssetKind::Other);
  EXPECT_EQ(assets[0].name, "bg.png");
  EXPECT_EQ(assets[0].pos.column, 8);
  // Read with the diagnostics left in their bytes, then those read: the same reply.
  CompileReply kept;
  StoredDiagnostics stored;
  ByteReader reader(bytes);
  ASSERT_TRUE(DecodeKeeping(&reader, &kept, &stored) && reader.atEnd());
  EXPECT_TRUE(kept.diagnostics.empty());
  EXPECT_FALSE(stored.oneFile);  // a.txt and b.txt
  ASSERT_TRUE(DecodeStored(stored, &kept.diagnostics));
  EXPECT_EQ(Encode(kept), bytes);
  // Cut anywhere, it is no reply, nor are the assets.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_FALSE(Decode(bytes.substr(0, cut), &out)) << cut;
    std::string part = bytes.substr(0, cut);
    ByteReader in(part);
    EXPECT_FALSE(DecodeKeeping(&in, &kept, &stored) && in.atEnd()) << cut;
  }
  for (size_t cut = 0; cut < in.assets.size(); ++cut)
    EXPECT_FALSE(DecodeAssets(in.assets.substr(0, cut), &assets)) << cut;
}

// A reply whose lists are all empty ends with their eight counts, a zero
// byte each. Each count in turn is made to claim as many items as there
// are bytes left, bytes that cannot begin one: the reader must refuse it
// without first making room for them all.
TEST(ReplyForm, ACountBeyondTheBytesLeftReservesNothing) {
  CompileReply empty;
  empty.outcome = CompileReply::DONE;
  const std::string whole = Encode(empty);
  const size_t lists = 8, filler = 4096;
  for (size_t list = 0; list < lists; ++list) {
    std::string bytes = whole.substr(0, whole.size() - lists + list);
    ByteWriter count;
    count.Number(filler);
    bytes += count.out() + std::string(filler, '\xFF');
    CompileReply out;
    g_largest = 0;
    g_watching = true;
    bool read = Decode(bytes, &out);
    g_watching = false;
    EXPECT_FALSE(read) << list;
    EXPECT_LT(g_largest, bytes.size()) << "list " << list;
  }
}

TEST(ReplyForm, AListNeedsTheBytesOfItsFewestItems) {
  // Every item of these lists is at least one byte: a count of exactly
  // the bytes left is read (empty strings), one more is refused.
  for (size_t n : {size_t{0}, size_t{1}, size_t{300}}) {
    ByteWriter w;
    w.Number(n);
    std::string bytes = w.out() + std::string(n, '\0');
    ByteReader in(bytes);
    std::vector<std::string> list;
    EXPECT_TRUE(in.Strings(&list) && in.atEnd()) << n;
    EXPECT_EQ(list.size(), n);
    ByteWriter more;
    more.Number(n + 1);
    std::string over = more.out() + std::string(n, '\0');
    ByteReader bad(over);
    EXPECT_FALSE(bad.Strings(&list)) << n;
  }
}

}  // namespace
}  // namespace tool
