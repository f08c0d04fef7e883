/*
 * Gives each test a folder of its own and freshly initialised tables, compiles scripts there, and
 * turns the code into records a test can compare. SetUp enters the folder and hooks the callbacks
 * that fill messages_, debug_ and log_; TearDown unhooks them and removes the folder. Between the
 * two, Compile writes its inputs as CP932 and hands their names to CompileFile, which runs the
 * compiler and passes the code memory to Decode. The current folder, the tables and the callbacks
 * belong to the whole process, so two fixtures cannot be active at once.
 */
#include "support/fixture.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/disasm.h"
#include "core/session.h"
#include "platform/memory.h"
#include "scenac.h"

namespace {
#ifdef _WIN32
UINT CodePage(const char *name) { return strcmp(name, "UTF-8") == 0 ? CP_UTF8 : 932; }

// Through UTF-16, the way Windows converts between code pages.
std::string Convert(const std::string &in, const char *toName, const char *fromName) {
  UINT to = CodePage(toName), from = CodePage(fromName);
  int size = static_cast<int>(in.size());
  int n = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), size, nullptr, 0);
  if (n <= 0) return in;  // not convertible (or empty): keep the bytes
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), size, wide.data(), n);
  // UTF-8 takes no substitution arguments; code page 932 must not substitute.
  BOOL lossy = FALSE;
  DWORD flags = to == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL *lossyAt = to == CP_UTF8 ? nullptr : &lossy;
  // This call only measures. It also sets lossy when a character has no CP932 form, and the input
  // then comes back unchanged instead of with a substitute in it.
  int m = WideCharToMultiByte(to, flags, wide.data(), n, nullptr, 0, nullptr, lossyAt);
  if (m <= 0 || lossy) return in;
  std::string out(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(to, flags, wide.data(), n, out.data(), m, nullptr, nullptr);
  return out;
}
#else
std::string Convert(const std::string &in, const char *to, const char *from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  // Room for the worst growth: a one-byte half-width katakana becomes three UTF-8 bytes, so 10
  // input bytes may need 30 and get 56.
  std::string out(in.size() * 4 + 16, '\0');
  char *src = const_cast<char *>(in.data());
  size_t srcLeft = in.size();
  char *dst = out.data();
  size_t dstLeft = out.size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return in;  // not convertible: keep the bytes
  // dstLeft is the unused tail: one kana of 3 UTF-8 bytes gets a 28-byte buffer, leaves 26, and
  // the result is 2 bytes long.
  out.resize(out.size() - dstLeft);
  return out;
}
#endif

void OnMessage(const char *message, void *user) {
  static_cast<std::vector<std::string> *>(user)->push_back(message);
}
}  // namespace

#ifdef _WIN32
std::string MakeTempDir() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  std::string stem = "scenac-test-" + std::to_string(GetCurrentProcessId()) + "-";
  for (int i = 0; i < 10000; ++i) {
    std::filesystem::path dir = base / (stem + std::to_string(i));
    // An existing folder gives false, not an exception, so one left by an earlier process with the
    // same id is passed over for the next number.
    if (std::filesystem::create_directory(dir, ec)) return dir.string();
  }
  return "";
}
#else
// Under $TMPDIR when it is set, so that no test writes beside the sources.
std::string MakeTempDir() {
  std::error_code ec;
  std::string templ = (std::filesystem::temp_directory_path(ec) / "scenac-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in templ itself, so templ is the folder's path
  // once it succeeds.
  return !ec && mkdtemp(templ.data()) ? templ : "";
}
#endif

std::string Sjis(const std::string &utf8) { return Convert(utf8, "CP932", "UTF-8"); }
std::string Utf8(const std::string &sjis) { return Convert(sjis, "UTF-8", "CP932"); }

int64_t Rec::F(const char *name) const {
  const OpInfo *info = Op_Info(op);
  // The table index fits fields because Decode pushes the values in table order. An unknown name
  // fails the test but still returns 0, so the caller runs on.
  int i = info ? Op_FieldIndex(info, name) : -1;
  if (i < 0 || static_cast<size_t>(i) >= fields.size()) {
    ADD_FAILURE() << "record " << op << " has no field " << name;
    return 0;
  }
  return fields[static_cast<size_t>(i)];
}

std::vector<int> Compiled::Ops() const { return OpsFrom(0); }

// index counts records, not bytes; one at or past the end gives an empty list.
std::vector<int> Compiled::OpsFrom(size_t index) const {
  std::vector<int> ops;
  for (size_t i = index; i < records.size(); ++i) ops.push_back(records[i].op);
  return ops;
}

Compiled Decode(const uint8_t *code, int32_t size) {
  Compiled c;
  c.code.assign(code, code + size);
  struct Ctx {
    Compiled *c;
  } ctx{&c};
  // The lambda captures nothing, so that it can be passed as a plain function pointer; the result
  // is reached through user.
  auto visit = [](void *user, const DisasmRecord *r) {
    Compiled &out = *static_cast<Ctx *>(user)->c;
    Rec rec;
    rec.offset = r->offset;
    rec.op = r->info->code;
    rec.size = r->size;
    for (int i = 0; i < r->info->fieldCount; ++i) rec.fields.push_back(Disasm_FieldValue(r, i));
    for (int i = 0; i < r->info->stringCount; ++i) {
      // A null string still gets an entry, which keeps strings and stringLengths in step.
      rec.strings.push_back(r->strings[i] ? r->strings[i] : "");
      // The length is stored low byte first: bytes 5 and 1 give 5 + 256 = 261.
      rec.stringLengths.push_back(r->bytes[r->info->strings[i].lengthOffset] |
                                  (r->bytes[r->info->strings[i].lengthOffset + 1] << 8));
    }
    out.records.push_back(rec);
    char line[4096];
    Disasm_Format(r, line, sizeof line);
    out.listing += Utf8(line) + "\n";
  };
  char error[256] = "";
  c.verified = Disasm_Walk(code, size, visit, &ctx, error, sizeof error);
  c.verifyError = error;
  return c;
}

void ScenacTest::SetUp() {
  std::error_code ec;
  oldDir_ = std::filesystem::current_path(ec).string();
  dir_ = MakeTempDir();
  ASSERT_FALSE(dir_.empty()) << "no temporary folder";
  std::filesystem::current_path(dir_, ec);
  ASSERT_FALSE(ec) << dir_;
  Alloc_FailAt(0);
  ASSERT_EQ(Flag_Init(), 1);
  ASSERT_NE(Label_Init(), 0);
  Error_SetCallbackFunc(OnMessage, &messages_);
  // The two writers receive no user pointer, so they find the current test's vectors through these
  // statics, which must be set again for each fixture object.
  static std::vector<std::string> *debugSink;
  static std::vector<std::string> *logSink;
  debugSink = &debug_;
  logSink = &log_;
  Scenac_SetDebugWriter([](const char *text) { debugSink->push_back(text); });
  Scenac_SetLogWriter(
      [](int level, const char *text) { logSink->push_back(std::to_string(level) + ":" + text); });
  Name_Release();
  ReadManager_SystemOpen();  // the fresh folder has no label.dat
}

void ScenacTest::TearDown() {
  Alloc_FailAt(0);
  Flag_Release();
  Label_Delete();
  Name_Release();
  ReadManager_SystemClose();
  // The callbacks point into this fixture's vectors and must be gone before it is destroyed.
  Error_SetCallbackFunc(nullptr, nullptr);
  Scenac_SetDebugWriter(nullptr);
  Scenac_SetLogWriter(nullptr);
  Scenac_SetArchive(nullptr, nullptr);
  std::error_code ec;
  // Leave the folder before deleting it: Windows does not remove a process's current folder.
  std::filesystem::current_path(oldDir_, ec);
  if (ec) ADD_FAILURE() << "cannot return to " << oldDir_;
  std::filesystem::remove_all(dir_, ec);
}

std::string ScenacTest::WriteBytes(const std::string &name, const std::string &bytes) {
  // Binary mode keeps line ends and raw CP932 bytes exactly as given on Windows too.
  FILE *f = fopen(name.c_str(), "wb");
  EXPECT_NE(f, nullptr) << name;
  if (f) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return name;
}

std::string ScenacTest::WriteFile(const std::string &name, const std::string &utf8) {
  return WriteBytes(name, Sjis(utf8));
}

Compiled ScenacTest::CompileFile(const std::string &name, const std::string &macroName, bool prologue) {
  messages_.clear();
  report_.Clear();
  // A test that listens itself keeps its own listener.
  bool recording = Compile_Listener() == nullptr;
  if (recording) Compile_SetListener(&report_);
  const uint8_t *result = Compile_Create(name.c_str(), macroName.c_str(), prologue ? 1 : 0);
  // With a test's own listener attached report_ stays empty, so the comparison is made only when
  // this function did the recording.
  if (recording) {
    Compile_SetListener(nullptr);
    std::vector<std::string> formatted;
    for (const RecordedDiagnostic &d : report_.diagnostics) formatted.push_back(d.formatted);
    EXPECT_EQ(formatted, messages_) << "the records and the callback disagree";
  }
  // Decoded from the code memory whatever Compile_Create returned; result is kept separately for
  // the test to check.
  Compiled c = Decode(ScenarioCode_GetScenarioCodeMemory(), ScenarioCode_GetSize());
  c.result = result;
  for (const std::string &m : messages_) {
    c.messages.push_back(Utf8(m));
    size_t digits = m.find_first_not_of("0123456789");
    if (digits > 0 && digits != std::string::npos && m.compare(digits, 2, "\x81\x40") == 0)
      c.errors.push_back(c.messages.back());
  }
  return c;
}

Compiled ScenacTest::Compile(const std::string &script, const std::string *macro, bool prologue) {
  WriteFile("script.txt", script);
  std::string macroName;
  // A null macro means no macro file at all, whereas an empty text still writes and names an empty
  // one.
  if (macro) macroName = WriteFile("macro.txt", *macro);
  return CompileFile("script.txt", macroName, prologue);
}

ScenacHandle OpenWriteHandle(const std::string &name) {
#ifdef _WIN32
  // Sharing for reading lets a test open the file again while this handle is still open.
  return CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
#else
  return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
#endif
}

::testing::AssertionResult OpsAre(const Compiled &c, const std::vector<int> &expected) {
  if (c.Ops() == expected) return ::testing::AssertionSuccess();
  std::string want;
  for (int op : expected) want += std::to_string(op) + " ";
  return ::testing::AssertionFailure() << "expected ops: " << want << "\ngot:\n" << c.listing;
}

namespace {
// The enumeration callback has no user pointer, so AllFlags lends it the map through this global
// for the length of one walk.
std::map<std::string, int32_t> *g_flagSink;
int g_flagCalls;
int CollectFlag(const char *name, int32_t value) {
  (*g_flagSink)[name] = value;
  // Counted apart from the map, where a name reported twice would collapse into one entry: calls
  // above the map's size reveals a duplicate.
  ++g_flagCalls;
  return 0;
}
}  // namespace

std::map<std::string, int32_t> AllFlags(int *calls) {
  std::map<std::string, int32_t> flags;
  g_flagSink = &flags;
  g_flagCalls = 0;
  Flag_Enum(CollectFlag);
  g_flagSink = nullptr;
  if (calls) *calls = g_flagCalls;
  return flags;
}
