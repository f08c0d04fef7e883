// Allocation-failure injection: representative runs (every command, macros,
// labels, flags, read marks, both flag files) repeated with the n-th
// allocation failing, for every n the run makes. Each failure must leave
// no crash and no leak, give its log line where the site has one, and end
// either exactly as without the failure or as a clean failure (null and a
// counted error); the code left in the buffer always verifies.
//
// In a sanitizer build each failing run is also checked for leaks on its
// own, after the engine's shutdown sequence, and the call stack of every
// allocation is recorded so the failed sites can be listed by name.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/disasm.h"
#include "platform/memory.h"
#include "reliability_scripts.h"
#include "support/fixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAULTS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FAULTS_SANITIZED 1
#endif

#ifdef FAULTS_SANITIZED
#include <execinfo.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {
// ---- call stacks of the library's allocations (sanitizer builds) ----
#ifdef FAULTS_SANITIZED
enum { kMaxCaptures = 20000, kDepth = 14 };
struct Capture {
  long permit;  // Alloc_GetCount() when it was taken
  int depth;
  void *pcs[kDepth];
};
Capture g_captures[kMaxCaptures];
int g_captureCount;
bool g_capturing;
long g_lastPermit;

// The first heap block after a new permit is _alloc2's own (it asks the heap
// right after counting); allocations of the low region reach no heap, so
// their permit gets some later block, whose stack shows no _alloc2.
void OnMalloc(const volatile void *, size_t) {
  if (!g_capturing) return;
  long permit = Alloc_GetCount();
  if (permit == g_lastPermit || g_captureCount >= kMaxCaptures) return;
  g_lastPermit = permit;
  g_capturing = false;
  Capture &c = g_captures[g_captureCount++];
  c.permit = permit;
  c.depth = backtrace(c.pcs, kDepth);
  g_capturing = true;
}

void InstallHooks() {
  static bool installed;
  if (installed) return;
  installed = true;
  void *warm[2];
  backtrace(warm, 2);  // loads the unwinder now, not inside a hook
  // The runtime takes the pair only with both hooks.
  __sanitizer_install_malloc_and_free_hooks(OnMalloc, [](const volatile void *) {});
}

std::string FunctionAt(void *pc) {
  char name[512] = "";
  __sanitizer_symbolize_pc(static_cast<char *>(pc) - 1, "%f", name, sizeof name);
  std::string s = name;
  const std::string anon = "(anonymous namespace)::";
  if (s.rfind(anon, 0) == 0) s = s.substr(anon.size());
  size_t paren = s.find('(');
  if (paren != std::string::npos && paren > 0) s.resize(paren);
  return s;
}

bool IsContainerHelper(const std::string &f) {
  return f == "String_CreateCopy" || f.rfind("List_", 0) == 0 || f.rfind("Hash_", 0) == 0;
}

// Permit number -> allocating function (and the helper it went through).
std::map<long, std::string> SitesOfCaptures() {
  std::map<long, std::string> sites;
  for (int i = 0; i < g_captureCount; ++i) {
    const Capture &c = g_captures[i];
    int at = 0;
    while (at < c.depth && FunctionAt(c.pcs[at]) != "_alloc2") ++at;
    if (at == c.depth) continue;  // a block of someone else: this permit was the low region's
    std::string helper, site;
    for (++at; at < c.depth; ++at) {
      std::string f = FunctionAt(c.pcs[at]);
      if (IsContainerHelper(f)) {
        if (helper.empty()) helper = f;
        continue;
      }
      site = f;
      break;
    }
    sites[c.permit] = helper.empty() ? site : site + " via " + helper;
  }
  return sites;
}
#endif

// The sites whose failure has a log line of its own, and that line.
const std::map<std::string, std::string> kLoggedSites = {
    {"Lex_Add", "2:Lex_Add:メモリが確保できませんでした\n"},
    {"Token_Add", "2:Token_Add:メモリの確保ができませんでした\n"},
    {"MacroItem_Create", "2:MacroItem_Create:メモリが確保できませんでした\n"},
    {"Macro_Create", "2:Macro_Create:メモリが確保できませんでした\n"},
    {"TextManager_Create", "2:TextManager_Create:メモリが確保できませんでした\n"},
    {"LabelItem_Create", "2:LabelItem_Create:メモリが確保できませんでした\n"},
    {"NoLabel_ItemCreate", "2:NoLabel_ItemCreate:メモリが確保できませんでした\n"},
};

#ifdef FAULTS_SANITIZED
std::string SiteFunction(const std::string &site) { return site.substr(0, site.find(' ')); }
#endif

// A log line of an allocation failure or of a handle that would not close.
bool IsFailureLogLine(const std::string &line) {
  const std::string a = "メモリが確保できませんでした\n", b = "メモリの確保ができませんでした\n";
  auto endsWith = [&](const std::string &tail) {
    return line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
  };
  return (line.rfind("2:", 0) == 0 && (endsWith(a) || endsWith(b))) ||
         line == "6:ハンドルが閉じれませんでした\n";
}

using Flags = std::map<std::string, int32_t>;

std::vector<uintptr_t> g_cells, g_names;
bool IsLive(void *, uint32_t address, FieldType type) {
  const std::vector<uintptr_t> &set = type == FT_CELL ? g_cells : g_names;
  return std::find(set.begin(), set.end(), address) != set.end();
}
int CollectLive(const char *name, int32_t) {
  g_names.push_back(reinterpret_cast<uintptr_t>(name));
  g_cells.push_back(reinterpret_cast<uintptr_t>(Flag_GetVal(name)));
  return 1;
}

struct CompileOutcome {
  bool succeeded = false;  // a non-null result
  int counted = 0;
  std::string errors;                 // UTF-8, one a line
  std::vector<uint8_t> code;          // flag addresses zeroed: they differ run to run
  std::vector<std::string> flagRefs;  // the flags those addresses named, in order
  std::vector<int> jumpFields;        // offsets of the code-position fields
  bool sourceLoaded = true;
  bool verified = false;
  std::string verifyError;
};

struct RunOutcome {
  std::vector<CompileOutcome> compiles;
  Flags flagsAfterLoad;
  std::string readMarksAfterLoad;
  std::vector<std::string> log;  // UTF-8, "level:text"
};

class FaultsTest : public ScenacTest {
 protected:
  void SetUp() override {
    ScenacTest::SetUp();
    // Each run starts the engine itself.
    ReadManager_SystemClose();
    Flag_Release();
    Label_Delete();
    WriteFile("every.txt", kEveryCommandScript);
    WriteFile("every.mac", kEveryCommandMacros);
    WriteFile("errors.txt", kErrorScript);
  }

  CompileOutcome CompileOne(const char *script, int prologue) {
    messages_.clear();
    Label_Init();
    CompileOutcome o;
    o.succeeded = Compile_Create(script, "every.mac", prologue) != nullptr;
    for (const std::string &m : messages_) {
      size_t digits = m.find_first_not_of("0123456789");
      if (digits > 0 && digits != std::string::npos && m.compare(digits, 2, "\x81\x40") == 0) {
        ++o.counted;
        o.errors += Utf8(m) + "\n";
      }
    }
    const uint8_t *code = ScenarioCode_GetScenarioCodeMemory();
    o.code.assign(code, code + ScenarioCode_GetSize());
    g_cells.clear();
    g_names.clear();
    Flag_Enum(CollectLive);
    char error[256] = "";
    auto visit = [](void *user, const DisasmRecord *r) {
      CompileOutcome &out = *static_cast<CompileOutcome *>(user);
      for (int i = 0; i < r->info->fieldCount; ++i) {
        const OpField &f = r->info->fields[i];
        if (f.type == FT_POS) out.jumpFields.push_back(r->offset + f.offset);
        if (f.type != FT_CELL && f.type != FT_FNAME) continue;
        uint32_t address = static_cast<uint32_t>(Disasm_FieldValue(r, i));
        const std::vector<uintptr_t> &set = f.type == FT_CELL ? g_cells : g_names;
        auto it = std::find(set.begin(), set.end(), address);
        out.flagRefs.push_back(it == set.end() ? "?"
                                               : reinterpret_cast<const char *>(g_names[it - set.begin()]));
        memset(&out.code[static_cast<size_t>(r->offset + f.offset)], 0, 4);
      }
    };
    // Without its source the compile leaves the previous code, whose flags
    // may have gone with an earlier table: only its structure is checked.
    o.sourceLoaded = o.errors.find("ファイルが見つかりませんでした") == std::string::npos;
    o.verified = Disasm_Walk(code, ScenarioCode_GetSize(), visit, &o, error, sizeof error,
                             o.sourceLoaded ? IsLive : nullptr, nullptr);
    o.verifyError = error;
    return o;
  }

  // Start-up, the compiles, saving and loading both flag files and the
  // read marks, and the shutdown sequence: all inside the failure window.
  RunOutcome Run(bool withErrors) {
    remove("label.dat");
    RunOutcome r;
    Flag_Init();
    Label_Init();
    ReadManager_SystemOpen();
    Name_Set(Sjis("太郎").c_str(), 1);
    Name_Set(Sjis("花子").c_str(), 0);
    if (withErrors) {
      r.compiles.push_back(CompileOne("errors.txt", 0));
    } else {
      r.compiles.push_back(CompileOne("every.txt", 1));
      ReadManager_SetRead(0, 1);
      r.compiles.push_back(CompileOne("every.txt", 0));  // labels anew, the read record kept
      FILE *stream = tmpfile();
      Flag_Save(stream);
      FILE *globalFile = tmpfile();
      int global = fileno(globalFile);
      Flag_GlobalSave(global);
      int marks = open("label.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ReadManager_Save(marks);
      close(marks);
      rewind(stream);
      Flag_Load(stream);
      lseek(global, 0, SEEK_SET);
      Flag_GlobalLoad(global);
      fclose(stream);
      fclose(globalFile);
      ReadManager_SystemClose();
      ReadManager_SystemOpen();
      r.flagsAfterLoad = AllFlags();
      FILE *savedFile = tmpfile();
      ReadManager_Save(fileno(savedFile));
      r.readMarksAfterLoad = ReadDescriptor(fileno(savedFile));
      fclose(savedFile);
    }
    ReadManager_SystemClose();
    Flag_Release();
    Label_Delete();
    Name_Release();
    for (const std::string &l : log_) r.log.push_back(Utf8(l));
    log_.clear();
    return r;
  }

  void ExpectSameOrClean(const CompileOutcome &got, const CompileOutcome &base, long n, size_t which,
                         const std::string &site, const std::vector<std::string> &log) {
    EXPECT_TRUE(got.verified) << "failing allocation " << n << site << ", compile " << which << ": "
                              << got.verifyError;
    bool same = got.succeeded == base.succeeded && got.code == base.code && got.flagRefs == base.flagRefs;
    bool clean = !got.succeeded && got.counted > 0;
    EXPECT_TRUE(same || clean)
        << "failing allocation " << n << site << ", compile " << which
        << ": a result that is neither the usual code nor a counted failure (result "
        << (got.succeeded ? "code" : "null") << ", " << got.counted << " errors, " << got.code.size()
        << " code bytes against " << base.code.size() << ")";
  }

  // Runs once without failure, then once for every allocation that run made.
  void Sweep(bool withErrors) {
#ifdef FAULTS_SANITIZED
    InstallHooks();
    g_captureCount = 0;
    g_lastPermit = 0;
    g_capturing = true;
#endif
    Alloc_FailAt(0);
    RunOutcome base = Run(withErrors);
    long total = Alloc_GetCount();
#ifdef FAULTS_SANITIZED
    g_capturing = false;
    std::map<long, std::string> sites = SitesOfCaptures();
#endif
    ASSERT_GT(total, 10);
    for (const CompileOutcome &c : base.compiles) ASSERT_TRUE(c.verified) << c.verifyError;
    if (!withErrors) {
      for (const CompileOutcome &c : base.compiles)
        ASSERT_TRUE(c.succeeded) << "the script has errors: "
                                 << "\n"
                                 << c.errors;
    }

    std::set<std::string> logLines;
    for (long n = 1; n <= total; ++n) {
      Alloc_FailAt(n);
      RunOutcome got = Run(withErrors);
      Alloc_FailAt(0);
      std::string site;
#ifdef FAULTS_SANITIZED
      // A permit without a heap block of _alloc2 is one of the low region
      // that holds the flag entries and their names.
      site = sites.count(n) ? sites[n] : "LowRegion_Alloc (a flag entry or name)";
      failedSites_[site].push_back(n);
#endif
      ASSERT_EQ(got.compiles.size(), base.compiles.size());
      for (size_t i = 0; i < got.compiles.size(); ++i)
        ExpectSameOrClean(got.compiles[i], base.compiles[i], n, i, site.empty() ? "" : " (" + site + ")",
                          got.log);
      for (const std::string &l : got.log) {
        EXPECT_TRUE(IsFailureLogLine(l)) << n << ": " << l;
        logLines.insert(l);
      }
      // What loads after a failure is part of what loads without one.
      for (const auto &f : got.flagsAfterLoad) {
        auto it = base.flagsAfterLoad.find(f.first);
        EXPECT_TRUE(it != base.flagsAfterLoad.end() && it->second == f.second) << n << ": flag " << f.first;
      }
      // A failed compile may register more marks (a line whose only token
      // was lost reads as an empty line), never more scenarios.
      if (!withErrors) {
        ASSERT_GE(got.readMarksAfterLoad.size(), 4u) << n;
        EXPECT_LE(got.readMarksAfterLoad[0], base.readMarksAfterLoad[0]) << n;
      }
#ifdef FAULTS_SANITIZED
      EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a leak after failing allocation " << n;
      auto logged = kLoggedSites.find(SiteFunction(site));
      if (logged != kLoggedSites.end()) {
        EXPECT_NE(std::find(got.log.begin(), got.log.end(), logged->second), got.log.end())
            << "failing allocation " << n << " in " << site << " wrote no log line";
      }
#endif
    }
    logLines_.insert(logLines.begin(), logLines.end());
    total_ += total;
  }

  void TearDown() override {
#ifdef FAULTS_SANITIZED
    printf("allocation sites failed (%ld failing runs):\n", total_);
    for (const auto &s : failedSites_) printf("  %-60s %zu\n", s.first.c_str(), s.second.size());
#endif
    for (const std::string &l : logLines_) printf("  log line seen: %s", l.c_str());
    ScenacTest::TearDown();
  }

  std::map<std::string, std::vector<long>> failedSites_;
  std::set<std::string> logLines_;
  long total_ = 0;
};
}  // namespace

TEST_F(FaultsTest, EveryAllocationOfARunThroughEveryFeatureCanFail) {
  Sweep(false);
  // Every site of the run that has a log line was failed and wrote it.
  for (const auto &site : kLoggedSites)
    EXPECT_EQ(logLines_.count(site.second), 1u) << "never failed: " << site.first;
}

TEST_F(FaultsTest, EveryAllocationOfACompileWithErrorsCanFail) { Sweep(true); }
