#include "build.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "assets.h"
#include "build_checks.h"
#include "build_flags.h"
#include "build_manifest.h"
#include "build_reply.h"
#include "threads.h"
#include "core/message_ids.h"
#include "encoding.h"
#include "i18n.h"
#include "listing.h"
#include "model/model.h"
#include "project.h"
#include "savedata.h"
#include "scenac.h"
#include "tool.h"
#include "worker.h"

namespace tool {
namespace {
const char *const LOCK_NAME = ".scenac.lock";


bool IsScript(const std::string &name) { return HasExtension(name, ".txt") || HasExtension(name, ".scz"); }

// A walk of the script tree. Folders are identified by device and inode, so
// with links followed no folder is entered twice (a loop or a link to a parent
// ends there) and the output folder is never read as input.
struct Walk {
  std::string root;
  bool follow = false;
  std::set<std::pair<dev_t, ino_t>> seen;
  // Relative to root, with the stat the walk saw (a script's own, not a
  // link's): a build that compiles nothing stats each script once.
  std::vector<std::pair<std::string, struct stat>> scripts;
  std::vector<std::string> skippedLinks;
};

void Visit(Walk *w, const std::string &relative) {
  std::string dir = relative.empty() ? w->root : w->root + "/" + relative;
  for (const std::string &name : FolderNames(dir)) {
    std::string rel = relative.empty() ? name : relative + "/" + name;
    std::string full = w->root + "/" + rel;
    struct stat st, target;
    if (lstat(full.c_str(), &st) != 0) continue;
    bool link = S_ISLNK(st.st_mode);
    if (link && stat(full.c_str(), &target) != 0) continue;  // a dangling link
    const struct stat &what = link ? target : st;
    if (S_ISDIR(what.st_mode)) {
      if (link && !w->follow) {
        w->skippedLinks.push_back(rel);
        continue;
      }
      if (w->seen.insert({what.st_dev, what.st_ino}).second) Visit(w, rel);
    } else if (S_ISREG(what.st_mode) && IsScript(name)) {
      w->scripts.emplace_back(rel, what);
    }
  }
}

// Holds the output folder's lock for the rest of the process, so two builds
// never write into one folder at once: the second waits for the first.
bool LockOutput(const std::string &outDir) {
  std::string path = outDir + "/" + LOCK_NAME;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return FileError("cannot make the lock file", path), false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char owner[32] = {0};
    ssize_t n = pread(fd, owner, sizeof owner - 1, 0);
    std::string message =
        n > 0 ? tr("scenac: note: another build (process {1}) is writing to {2}; waiting for it to finish",
                   std::string(owner, static_cast<size_t>(n)), outDir)
              : tr("scenac: note: another build is writing to {1}; waiting for it to finish", outDir);
    fprintf(stderr, "%s\n", message.c_str());
    while (flock(fd, LOCK_EX) != 0)
      if (errno != EINTR) return FileError("cannot lock", path), false;
  }
  std::string pid = std::to_string(getpid());
  if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // The pid is only for the message of a waiting build.
  }
  return true;  // the descriptor stays open: the lock lasts until the build ends
}

// A temporary file of an atomic write: "." + final name + "." + six
// characters. Under the lock none can belong to a running build, so any
// found is the leftover of a killed one.
bool IsLeftover(const std::string &name) {
  if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
  std::string final = name.substr(1, name.size() - 8);
  for (size_t i = name.size() - 6; i < name.size(); ++i)
    if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
  return HasExtension(final, ".bin") && final.size() > 4;
}

// Whether a folder entry may be a folder (some file systems do not say).
bool MaybeFolder(const dirent *e) {
#ifdef DT_DIR
  return e->d_type == DT_DIR || e->d_type == DT_UNKNOWN;
#else
  return true;
#endif
}

// Whether a folder entry is a plain file, as its listing says.
bool ListedAsFile(const dirent *e) {
#ifdef DT_REG
  return e->d_type == DT_REG;
#else
  return false;
#endif
}

// Removes the leftovers under dir, and gathers the code files the listing
// shows there as plain files into present: a build with nothing to do
// need not ask the system again for each of thousands of outputs.
void RemoveLeftovers(const std::string &dir, std::unordered_set<std::string> *present) {
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> folders;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // Only a folder or a name a leftover could have is looked at: the
    // folder holds the code of every script.
    bool leftover = IsLeftover(name);
    if (!leftover && !MaybeFolder(e)) {
      if (ListedAsFile(e) && HasExtension(name, ".bin")) present->insert(dir + "/" + name);
      continue;
    }
    std::string full = dir + "/" + name;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) folders.push_back(full);
    else if (S_ISREG(st.st_mode) && leftover) unlink(full.c_str());
  }
  closedir(d);
  for (const std::string &f : folders) RemoveLeftovers(f, present);
}

std::string CodeName(const std::string &relative) {
  size_t dot = relative.rfind('.');
  return relative.substr(0, dot) + ".bin";
}

// One script of the build and what became of it.
struct Script {
  std::string relative;  // from the root, "/" between folders
  std::string path;      // the name it is compiled under
  std::string output;    // "" when no output folder was given
  CompileReply reply;    // the last compile's outcome
  // A kept script's diagnostics, left in the manifest until something reads
  // them: a text replay prints each script's in turn.
  StoredDiagnostics stored;
  std::string replyBytes;  // a worker's last reply, where stored points when it came from one
  std::vector<std::string> added;  // CP932 flags it registers, from a compile without the game's flags
  bool upToDate = false;           // replayed from the manifest
  struct stat found = {};          // its file as the walk saw it
  ManifestEntry seen;              // its file as found now
  std::vector<model::Diagnostic> linkErrors;  // broken references to other scripts
  std::vector<model::Diagnostic> assetWarnings;  // files it names that the asset folders lack
  std::vector<model::Diagnostic> assetErrors;    // the same under -Werror
  std::vector<std::string> usedElsewhere;     // its labels other scripts jump to (LabelKey)
  std::map<size_t, std::vector<std::string>> flagNotes;  // notes for its diagnostics, by place
  bool failed() const {
    return reply.outcome == CompileReply::CRASHED || reply.status != 0 || !linkErrors.empty() ||
           !assetErrors.empty();
  }
};

Message Bytes(const std::string &s) { return Message::binary(std::vector<uint8_t>(s.begin(), s.end())); }
std::string FromBytes(const Message &m) {
  const auto &b = m.get_binary();
  return std::string(b.begin(), b.end());
}

// Reads a kept script's diagnostics from the manifest into its reply (the
// manifest's reader checked them whole, so they read).
void Materialize(Script *s) {
  if (s->stored.count) DecodeStored(s->stored, &s->reply.diagnostics);
  s->stored = StoredDiagnostics();
}

// A worker's diagnostics go to a memory file that is read back per compile.
// Most compiles print nothing beside their records: the file is emptied
// only when something is in it.
class Captured {
 public:
  void Begin() {
    fflush(stderr);
    if (fd_ < 0) {
      fd_ = memfd_create("diagnostics", MFD_CLOEXEC);
      if (fd_ < 0) return;
      dup2(fd_, STDERR_FILENO);
      int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0) dup2(null, STDOUT_FILENO);
    }
    if (lseek(STDERR_FILENO, 0, SEEK_CUR) != 0 && (ftruncate(fd_, 0) != 0 || lseek(STDERR_FILENO, 0, SEEK_SET) != 0)) {
      // A failed reset only repeats earlier text.
    }
  }
  std::string Take() {
    fflush(stderr);
    std::string text;
    if (fd_ < 0) return text;
    off_t size = lseek(STDERR_FILENO, 0, SEEK_CUR);
    if (size <= 0) return text;
    text.resize(static_cast<size_t>(size));
    if (pread(fd_, &text[0], text.size(), 0) != static_cast<ssize_t>(text.size())) text.clear();
    return text;
  }

 private:
  int fd_ = -1;
};

// Test hook: a worker aborts before compiling a script whose relative name
// ends with the value of SCENAC_TEST_WORKER_ABORT, so tests can see a worker
// die. It never changes what a compile produces.
bool AbortHook(const std::string &relative) {
  const char *name = getenv("SCENAC_TEST_WORKER_ABORT");
  if (!name || !*name) return false;
  size_t n = strlen(name);
  return relative.size() >= n && relative.compare(relative.size() - n, n, name) == 0;
}

Message ToMessage(const model::Diagnostic &d) {
  Message m = {{"severity", d.severity == model::Diagnostic::Error     ? "error"
                            : d.severity == model::Diagnostic::Warning ? "warning"
                                                                       : "note"},
               {"file", d.file}, {"line", d.pos.line}, {"column", d.pos.column}, {"length", d.pos.length},
               {"rule", d.rule}, {"messageId", d.messageId}, {"message", d.message}, {"notes", d.notes},
               {"related", Message::array()}};
  for (const model::Related &r : d.related)
    m["related"].push_back({{"file", r.file}, {"line", r.pos.line}, {"column", r.pos.column},
                            {"length", r.pos.length}, {"message", r.message}});
  return m;
}

model::Diagnostic ErrorAt(const std::string &file, int line, int column, const std::string &message) {
  model::Diagnostic d;
  d.file = file;
  d.pos = {line, column, 0};
  d.message = message;
  return d;
}

// The build's notes on the script's k-th diagnostic, added to d.
void AddNotes(const Script &s, size_t k, model::Diagnostic *d) {
  auto notes = s.flagNotes.find(k);
  if (notes != s.flagNotes.end()) d->notes.insert(d->notes.end(), notes->second.begin(), notes->second.end());
}

// A diagnostic of the script's last compile with the build's notes on it.
model::Diagnostic DiagnosticOf(const Script &s, size_t k) {
  model::Diagnostic d = s.reply.diagnostics[k];
  AddNotes(s, k, &d);
  return d;
}

// The text with only the given lines kept (the others left empty): enough
// to show their columns, where the whole script would travel to the build
// and into its manifest for every file with a warning.
std::string LinesOnly(const std::string &text, const std::set<int> &lines) {
  std::string out;
  int line = 0;
  for (size_t at = 0; at <= text.size() && line <= *lines.rbegin(); ++line) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (lines.count(line)) out.append(text, at, end - at);
    out += '\n';
    at = end + 1;
  }
  return out;
}

void AddRefs(const model::ScriptIndex &index, CompileReply *reply) {
  for (const model::ScriptRef &r : index.scriptRefs)
    reply->refs.push_back({r.script, r.hasLabel ? r.label : "", r.pos, r.hasLabel ? r.labelPos : model::Pos{}});
}

// A first compile is made before the game's flags and label uses are known:
// with no flag but the flag files' and no label used elsewhere. Its reply
// says what the script registers, and whether it holds for the whole game
// once its flag addresses are moved (see Settle).
// LINES: a final compile that also keeps the lines of the script's links
// and assets, for a finding of the build's checks there.
enum class Stage { FIRST, FINAL, LINES };

// Whether the compile read a flag it did not know: the same read may find
// the flag once the game's flags are registered.
bool ReadUnknownFlag(const model::Diagnostic &d) {
  return d.messageId == MSG_FLAG_NOT_REGISTERED_ID || d.messageId == MSG_PARAMETER_UNKNOWN_FLAG_ID;
}

// Lines of scripts' text, by file.
using Lines = std::map<std::string, std::set<int>>;

// The lines of diagnostics whose columns are counted from the line's bytes:
// those past the first column.
void AddLines(const std::vector<model::Diagnostic> &diagnostics, Lines *lines) {
  for (const model::Diagnostic &d : diagnostics)
    if (d.pos.line >= 0 && d.pos.column > 0) (*lines)[d.file].insert(d.pos.line);
}

// The same of diagnostics left in their bytes.
void AddLines(const StoredDiagnostics &stored, Lines *lines) {
  std::vector<std::pair<std::string_view, model::Pos>> places;
  if (!stored.count || !ReadStoredPlaces(stored, &places)) return;  // read whole before: they read
  for (const auto &[file, pos] : places)
    if (pos.line >= 0 && pos.column > 0) (*lines)[std::string(file)].insert(pos.line);
}

// What a first compile needs besides its reply for Settle to finish it:
// the named flag fields of its code and its unused-label warnings.
void NoteMovable(const BuildOptions &o, const Script &s, const CompileFacts &f, CompileReply *reply) {
  for (const model::Diagnostic &d : reply->diagnostics)
    if (ReadUnknownFlag(d)) return;
  // Labels by their place, where the warnings about them stand.
  std::map<std::pair<int, int>, const model::LabelDef *> at;
  for (const model::LabelDef &l : f.index.labels) at.emplace(std::make_pair(l.pos.line, l.pos.column), &l);
  for (size_t k = 0; k < reply->diagnostics.size(); ++k) {
    const model::Diagnostic &d = reply->diagnostics[k];
    if (d.rule != RULE_UNUSED_LABEL || d.file != s.path) continue;
    auto l = at.find({d.pos.line, d.pos.column});
    if (l == at.end()) return;
    reply->unusedLabels.push_back({k, model::FoldName(l->second->name.raw)});
  }
  if (f.written) {
    // The table this compile left open: the flag files', then what it
    // registered, in the order it did.
    FlagTable table;
    if (!ReadFlagTable(&table) || !table.placed) return;
    if (!FindFlagFields(ScenarioCode_GetScenarioCodeMemory(), static_cast<int32_t>(f.codeSize), table,
                        &reply->flagFields))
      return;
  }
  reply->movable = true;
}

// macro: where the worker keeps the macro file, which every script of the
// build is compiled with, from its first compile on.
CompileReply CompileInWorker(const BuildOptions &o, const Script &s, const std::vector<std::string> &flags,
                             Stage stage, MacroCache *macro) {
  static Captured captured;
  if (AbortHook(s.relative)) abort();
  CompileOptions c;
  c.script = s.path;
  // Read here, so that the manifest holds the hash of the very bytes that
  // were compiled; a file that cannot be read is the compile's to report.
  std::string bytes;
  bool read = ReadFile(s.path, &bytes);
  if (read) c.bytes = &bytes;
  c.countRecords = !o.report.empty();
  c.textPieces = false;
  // The build reads the labels, flags, links and assets of the index, and
  // writes the code from where the library left it. Links and assets come
  // in UTF-8 whatever is collected; the names' own UTF-8 forms nobody
  // here reads (labels and flags go by their CP932 bytes).
  static const model::Collect wanted = [] {
    model::Collect w = model::Collect::ForChecks();
    w.assets = true;
    return w;
  }();
  c.collect = &wanted;
  c.macro = o.macro;
  c.macroCache = macro;
  c.output = s.output;
  c.name1 = o.name1;
  c.name2 = o.name2;
  c.flags = o.flags;
  c.globalFlags = o.globalFlags;
  c.translation = o.translation;
  ParseEncoding(o.encoding, &c.encoding);
  c.prologue = o.prologue;
  c.sync = false;
  c.quiet = true;
  // A first compile's flag table is read where the compile left it
  // (NoteMovable), then closed, as every compile's stores are, before the next.
  c.leaveStores = stage == Stage::FIRST;
  if (stage != Stage::FIRST) {
    c.registerFlags = flags;
    c.labelsUsedElsewhere = s.usedElsewhere;
  }
  c.rules = o.rules;
  if (o.werror) {
    std::string ignored;
    c.rules.Apply("-Werror", &ignored);
  }
  CompileFacts f;
  Reporter report(c.out);
  captured.Begin();  // anything printed beside the records still reaches the build
  int status = CompileAndReport(c, &report, &f);
  CompileReply reply;
  reply.outcome = CompileReply::DONE;
  reply.status = status;
  reply.added = std::move(f.addedFlags);
  AddRefs(f.index, &reply);
  if (read) reply.hash = HashBytes(bytes);
  reply.errors = report.Errors();
  reply.warnings = report.Warnings();
  reply.size = f.codeSize;
  reply.records = f.records;
  reply.text = captured.Take();
  // Lines whose columns are shown, by file: those of the diagnostics with
  // a column past the first, which is counted in characters from the
  // line's bytes; on request those of the links and assets the build checks.
  // The flags each line reads, in the order it reads them, for the
  // diagnostics that say a flag is not registered.
  reply.diagnostics = report.TakeAll();
  std::map<int, std::vector<const model::FlagUse *>> reads;
  if (std::any_of(reply.diagnostics.begin(), reply.diagnostics.end(), ReadUnknownFlag))
    for (const model::FlagUse &u : f.index.flags)
      if (u.access == model::FlagAccess::Read) reads[u.pos.line].push_back(&u);
  for (size_t k = 0; k < reply.diagnostics.size() && !reads.empty(); ++k) {
    const model::Diagnostic &d = reply.diagnostics[k];
    auto line = ReadUnknownFlag(d) ? reads.find(d.pos.line) : reads.end();
    if (line != reads.end())
      for (const model::FlagUse *u : line->second) reply.unregistered.push_back({k, u->name.raw});
  }
  Lines shown;
  AddLines(reply.diagnostics, &shown);
  if (stage == Stage::LINES) {
    for (const model::Asset &a : f.index.assets) shown[s.path].insert(a.pos.line);
    for (const model::ScriptRef &r : f.index.scriptRefs) shown[s.path].insert(r.pos.line);
  }
  for (const auto &file : shown)
    if (const std::string *source = report.Source(file.first))
      reply.sources.emplace_back(file.first, LinesOnly(*source, file.second));
  if (stage != Stage::FIRST) reply.usedElsewhere = s.usedElsewhere;
  for (const model::LabelDef &l : f.index.labels) reply.labels.push_back(model::FoldName(l.name.raw));
  std::sort(reply.labels.begin(), reply.labels.end());  // sorted here, where the work is shared out
  if (stage == Stage::FIRST) NoteMovable(o, s, f, &reply);
  if (c.leaveStores) model::ReleaseStores();
  reply.assets = EncodeAssets(f.index.assets);
  return reply;
}

// What a worker needs to compile any script of the build: the options the
// compile reads, every script's names, and the flags every script knows.
// Workers on every system are made from this message alone, so an option
// CompileInWorker reads that is missing here is missing in every build.
Message WorkerSetup(const BuildOptions &o, const std::vector<Script> &scripts, const std::vector<std::string> &flags,
                    Stage stage) {
  Message setup = {{"macro", o.macro},
                   {"name1", o.name1},
                   {"name2", o.name2},
                   {"flags", o.flags},
                   {"globalFlags", o.globalFlags},
                   {"translation", o.translation},
                   {"encoding", o.encoding},
                   {"prologue", o.prologue},
                   {"werror", o.werror},
                   {"report", o.report},
                   {"rules", o.rules.Applied()},
                   {"format", static_cast<int>(o.out.format)},
                   {"colour", o.out.colour},
                   {"quiet", o.out.quiet},
                   {"stage", static_cast<int>(stage)},
                   {"registered", Message::array()},
                   {"scripts", Message::array()}};
  for (const std::string &f : flags) setup["registered"].push_back(Bytes(f));
  for (const Script &s : scripts) {
    Message elsewhere = Message::array();
    for (const std::string &label : s.usedElsewhere) elsewhere.push_back(Bytes(label));
    setup["scripts"].push_back({s.relative, s.path, s.output, elsewhere});
  }
  return setup;
}

Work MakeCompileWork(const Message &setup) {
  struct Shared {
    BuildOptions o;
    std::vector<Script> scripts;
    std::vector<std::string> flags;
    Stage stage = Stage::FINAL;
    MacroCache macro;
  };
  auto shared = std::make_shared<Shared>();
  BuildOptions &o = shared->o;
  o.macro = setup["macro"];
  o.name1 = setup["name1"];
  o.name2 = setup["name2"];
  o.flags = setup["flags"];
  o.globalFlags = setup["globalFlags"];
  o.translation = setup["translation"];
  o.encoding = setup["encoding"];
  o.prologue = setup["prologue"];
  o.werror = setup["werror"];
  o.report = setup["report"];
  std::string ignored;
  for (const std::string rule : setup["rules"]) o.rules.Apply(rule, &ignored);
  o.out.format = static_cast<Format>(setup["format"].get<int>());
  o.out.colour = setup["colour"];
  o.out.quiet = setup["quiet"];
  shared->stage = static_cast<Stage>(setup["stage"].get<int>());
  for (const Message &f : setup["registered"]) shared->flags.push_back(FromBytes(f));
  for (const Message &m : setup["scripts"]) {
    Script s;
    s.relative = m[0];
    s.path = m[1];
    s.output = m[2];
    for (const Message &label : m[3]) s.usedElsewhere.push_back(FromBytes(label));
    shared->scripts.push_back(std::move(s));
  }
  // A request is the script's number, in the build's own byte form.
  return [shared](const std::string &request) {
    ByteReader in(request);
    uint64_t i = 0;
    CompileReply reply;
    if (in.Number(&i) && i < shared->scripts.size())
      reply = CompileInWorker(shared->o, shared->scripts[i], shared->flags, shared->stage, &shared->macro);
    else
      reply.outcome = CompileReply::CRASHED, reply.why = tr("a request for no script of the build");
    return Encode(reply);
  };
}
const WorkerKind compileWorkers("build", MakeCompileWork);

// Runs work(i) for every i in [0, n) on up to the given number of threads
// (the build's job count: as many as its workers took), each taking the
// next index as it is free. For the work on every script between and after
// passes (the workers' replies decoded, the scripts' own files settled),
// which the build's process would otherwise do one after another while the
// processors that ran the workers stand idle.
template <typename Work>
void ForEachOnThreads(size_t n, size_t threads, const Work &work) {
  std::atomic<size_t> next{0};
  RunParts(std::min(ThreadsFor(threads), n / 16 + 1), [&](size_t) {
    for (size_t i = next++; i < n; i = next++) work(i);
  });
}

// Every script compiled by the pool's workers, each reply kept with its
// script; shown in script order as soon as all before it are in, so the
// output does not depend on the number of jobs.
class Run {
 public:
  Run(const BuildOptions &o, std::vector<Script> *scripts) : o_(o), scripts_(*scripts), tty_(isatty(STDERR_FILENO)) {}

  void Pass(const std::vector<size_t> &which, const std::vector<std::string> &flags, Stage stage, size_t jobs) {
    if (which.empty()) return;
    WorkerPool pool(jobs, "build", WorkerSetup(o_, scripts_, flags, stage));
    std::vector<std::string> requests;
    for (size_t i : which) {
      ByteWriter w;
      w.Number(i);
      requests.push_back(std::move(w.out()));
    }
    done_ = 0;
    // The replies are only taken in while the workers answer, and decoded
    // on threads once they are all in: at a dozen jobs one thread does not
    // keep up with decoding what the workers send.
    std::vector<std::string> crashes(which.size());
    pool.Run(requests, [&](size_t k, std::string &bytes, const std::string &crash) {
      scripts_[which[k]].replyBytes.swap(bytes);
      crashes[k] = crash;
      ++done_;
      Bar(scripts_[which[k]].relative);
    });
    ForEachOnThreads(which.size(), jobs, [&](size_t k) { TakeReply(&scripts_[which[k]], crashes[k]); });
  }

  // Its diagnostics stay in the reply's bytes until something reads them,
  // as a kept script's stay in the manifest: most are only printed and
  // written to the manifest again, which their fields serve as they stand.
  static void TakeReply(Script *s, const std::string &crash) {
    CompileReply &reply = s->reply;
    ByteReader in(s->replyBytes);
    if (!crash.empty() || !DecodeKeeping(&in, &reply, &s->stored) || !in.atEnd()) {
      s->stored = StoredDiagnostics();
      reply = CompileReply();
      reply.outcome = CompileReply::CRASHED;
      reply.why = crash.empty() ? tr("a reply the build cannot read") : crash;
    }
  }

  // Every diagnostic of the build in one log (text lines, JSON or SARIF),
  // each file's in line order, files in the order they first had something
  // to say (scripts in name order); in text a line per failed file (per
  // file with -v).
  void Show() {
    Clear();
    if (o_.out.format != Format::Text || !ShowByFile()) {
      for (Script &s : scripts_) Materialize(&s);
      ShowAll();
    }
    if (o_.out.format != Format::Text) return;
    for (const Script &s : scripts_) {
      std::string why = Why(s);
      if (!why.empty())
        fprintf(stderr, "%s\n", tr("FAILED {1} ({2})", s.relative, why).c_str());
      else if (o_.verbose)
        fprintf(stderr, "%s\n",
                (s.upToDate ? tr("up to date {1}", s.relative) : tr("ok {1}", s.relative)).c_str());
    }
  }

  void Clear() {
    if (tty_) fputs("\r\033[K", stderr);
  }

  static std::string Why(const Script &s) {
    const CompileReply &r = s.reply;
    if (r.outcome == CompileReply::CLASH) return tr("its code would overwrite that of {1}", r.why);
    if (r.outcome == CompileReply::CRASHED) return tr("the compiler crashed ({1})", r.why);
    if (!s.linkErrors.empty()) return tr("broken links to other scripts");
    if (!s.assetErrors.empty()) return tr("asset files missing");
    int status = r.status;
    if (status == 0) return "";
    return status == EXIT_FAULT ? tr("script errors") : tr("failed (exit status {1})", status);
  }

 private:
  // Whether the log shows one of a compile's diagnostics: the library's
  // closing summary only with -v.
  bool Shown(const model::Diagnostic &d) const { return o_.verbose || !IsSummary(d); }

  static bool Shows(const Script &s) {
    return !s.reply.diagnostics.empty() || s.stored.count || !s.linkErrors.empty() || !s.assetWarnings.empty() ||
           !s.assetErrors.empty();
  }

  // The build's own findings about the script, after its compile's.
  template <class Add>
  static void Findings(const Script &s, const Add &add) {
    for (const model::Diagnostic &d : s.linkErrors) add(d);
    for (const model::Diagnostic &d : s.assetWarnings) add(d);
    for (const model::Diagnostic &d : s.assetErrors) add(d);
    const CompileReply &r = s.reply;
    if (r.outcome == CompileReply::CLASH || r.outcome == CompileReply::CRASHED)
      add(ErrorAt(s.path, -1, -1, Why(s)));
  }

  // The whole log gathered at once.
  void ShowAll() {
    Reporter report(o_.out);
    std::set<std::string> sources, shared;
    for (const Script &s : scripts_) {
      const CompileReply &r = s.reply;
      fputs(r.text.c_str(), stderr);
      // The lines kept for columns matter only where something is shown.
      for (const auto &source : r.sources)
        if (Shows(s) && sources.insert(source.first).second) report.SetSource(source.first, source.second);
      for (size_t k = 0; k < r.diagnostics.size(); ++k) {
        const model::Diagnostic &m = r.diagnostics[k];
        if (!Shown(m)) continue;
        // The macro file's faults come with every script: shown once.
        if (m.file != s.path && !shared.insert(EncodeDiagnostic(m)).second) continue;
        report.Add(DiagnosticOf(s, k));
      }
      Findings(s, [&](const model::Diagnostic &d) { report.Add(d); });
    }
    report.Flush();
  }

  // The same log a file at a time, each script's diagnostics read from the
  // manifest only while its file is printed: a build with nothing to
  // compile replays hundreds of thousands, which gathered at once cost
  // far more than their printing. A file's diagnostics are those its own
  // script reports, or (a file that is no script, such as the macro file)
  // those the scripts report about it, each once. false, having printed
  // nothing but what the compiles printed beside their diagnostics, when
  // some script reports about another script's file: that log is gathered
  // at once.
  bool ShowByFile() {
    struct File {
      const Script *own = nullptr;             // the script whose file it is
      std::vector<model::Diagnostic> others;   // or what the scripts said about it
    };
    std::vector<File> files;
    std::unordered_map<std::string, size_t> other;  // a file no script is, to its place in files
    std::unordered_map<std::string_view, const std::string *> sources;  // the first text given for each
    std::unordered_set<std::string_view> scripts;
    std::set<std::string> shared;
    std::vector<model::Diagnostic> read;
    auto isScript = [&](const std::string &file) {
      if (scripts.empty())
        for (const Script &s : scripts_) scripts.insert(s.path);
      return scripts.count(file) != 0;
    };
    for (Script &s : scripts_) {
      fputs(s.reply.text.c_str(), stderr);
      if (!Shows(s)) continue;
      for (const auto &source : s.reply.sources) sources.emplace(source.first, &source.second);
      // A kept script's diagnostics are read here only when some concern
      // another file, and let go again: its own are read when its file is.
      const std::vector<model::Diagnostic> *all = &s.reply.diagnostics;
      bool allOwn = s.stored.count && s.stored.oneFile && s.stored.file == s.path;
      if (s.stored.count && !allOwn) {
        read.clear();
        DecodeStored(s.stored, &read);
        all = &read;
      }
      bool own = false;
      auto add = [&](const model::Diagnostic &d, size_t k) {
        if (d.file == s.path) {
          if (!own) files.push_back({&s, {}});
          own = true;
          return true;
        }
        if (isScript(d.file)) return false;
        // The macro file's faults come with every script: shown once.
        if (!shared.insert(EncodeDiagnostic(d)).second) return true;
        auto at = other.emplace(d.file, files.size());
        if (at.second) files.emplace_back();
        files[at.first->second].others.push_back(d);
        if (k != SIZE_MAX) AddNotes(s, k, &files[at.first->second].others.back());
        return true;
      };
      bool ok = true;
      if (allOwn) files.push_back({&s, {}}), own = true;
      for (size_t k = 0; ok && k < all->size(); ++k)
        if (Shown((*all)[k])) ok = add((*all)[k], k);
      Findings(s, [&](const model::Diagnostic &d) { ok = ok && add(d, SIZE_MAX); });
      if (!ok) return false;
    }
    std::vector<model::Diagnostic> kept;
    auto print = [&](File &f) {
      Reporter report(o_.out);
      auto give = [&](const std::string &file) {
        auto text = sources.find(file);
        if (text != sources.end()) report.SetSource(file, *text->second);
      };
      if (f.own) {
        const Script &s = *f.own;
        give(s.path);
        const std::vector<model::Diagnostic> *all = &s.reply.diagnostics;
        if (s.stored.count) {
          kept.clear();
          DecodeStored(s.stored, &kept);
          all = &kept;
        }
        for (size_t k = 0; k < all->size(); ++k) {
          const model::Diagnostic &d = (*all)[k];
          if (d.file != s.path || !Shown(d)) continue;
          model::Diagnostic shown = all == &kept ? std::move(kept[k]) : d;
          AddNotes(s, k, &shown);
          report.Add(std::move(shown));
        }
        Findings(s, [&](const model::Diagnostic &d) {
          if (d.file == s.path) report.Add(d);
        });
      } else {
        give(f.others.front().file);
        report.Add(std::move(f.others));
      }
      for (const model::Diagnostic &d : report.All())
        for (const model::Related &r : d.related) give(r.file);
      report.Flush();
    };
    // The lines of the files PrintStored can print are made a round of
    // files at a time, on a few threads that take a run of the round each,
    // then written in order with the other files' reports between them:
    // making hundreds of thousands of lines is most of a replay's time.
    struct Part {
      explicit Part(const Output &out) : lines(out) {}
      TextLines lines;
      std::vector<size_t> ends;   // for each file of the run, where its lines end
      std::vector<char> printed;  // for each file of the run, whether they are there
      std::vector<StoredFields> fields;
    };
    const size_t parts = std::min(ThreadsFor(4), files.size() / 64 + 1);
    std::vector<Part> part;
    for (size_t p = 0; p < parts; ++p) part.emplace_back(o_.out);
    const size_t round = 512 * parts;
    for (size_t at = 0; at < files.size(); at += round) {
      const size_t end = std::min(files.size(), at + round), each = (end - at + parts - 1) / parts;
      auto make = [&](size_t p) {
        Part &run = part[p];
        run.lines.text.clear();
        run.ends.clear();
        run.printed.clear();
        for (size_t i = std::min(end, at + p * each); i < std::min(end, at + (p + 1) * each); ++i) {
          const Script *own = files[i].own;
          run.printed.push_back(own && PrintStored(*own, sources, &run.lines, &run.fields));
          run.ends.push_back(run.lines.text.size());
        }
      };
      RunParts(parts, make);
      for (size_t p = 0; p < parts; ++p) {
        const Part &run = part[p];
        size_t from = 0;  // the start of the lines not yet written
        auto write = [&](size_t to) {
          fwrite(run.lines.text.data() + from, 1, to - from, stderr);
          from = to;
        };
        for (size_t k = 0; k < run.printed.size(); ++k) {
          if (run.printed[k]) continue;
          write(run.ends[k]);  // what came before goes first
          print(files[at + p * each + k]);
        }
        write(run.lines.text.size());
      }
    }
    return true;
  }

  // The fields of a compiled script's diagnostics about its own file, where
  // they are, as ReadStoredFields gives a kept script's; false when one of
  // them has notes or related places.
  static bool FieldsOf(const Script &s, std::vector<StoredFields> *out) {
    out->clear();
    if (s.stored.count) return ReadStoredFields(s.stored, s.path, out);
    for (const model::Diagnostic &d : s.reply.diagnostics) {
      if (d.file != s.path) continue;
      if (!d.notes.empty() || !d.related.empty()) return false;
      out->push_back({d.severity, d.file, d.rule, d.message, d.messageId, d.pos});
    }
    return true;
  }

  // Prints a script's diagnostics from their fields, kept or just compiled,
  // when they are all about its file and have no notes or related places of
  // their own or the build's (as most warnings): in line order, with the
  // library's summary last, as a report sorts them. false: nothing printed.
  bool PrintStored(const Script &s, const std::unordered_map<std::string_view, const std::string *> &sources,
                   TextLines *lines, std::vector<StoredFields> *fields) const {
    if (!s.flagNotes.empty()) return false;
    bool findings = false;
    Findings(s, [&](const model::Diagnostic &) { findings = true; });
    if (findings || !FieldsOf(s, fields)) return false;
    auto line = [](const StoredFields &f) -> long {
      return f.pos.line >= 0 ? f.pos.line : IsSummary(f.pos, f.messageId) ? 0x7FFFFFFF : 0x7FFFFFFE;
    };
    auto hidden = [&](const StoredFields &f) {
      return !lines->Shows(f.severity) || (!o_.verbose && IsSummary(f.pos, f.messageId));
    };
    fields->erase(std::remove_if(fields->begin(), fields->end(), hidden), fields->end());
    auto before = [&](const StoredFields &a, const StoredFields &b) { return line(a) < line(b); };
    if (!std::is_sorted(fields->begin(), fields->end(), before))
      std::stable_sort(fields->begin(), fields->end(), before);
    auto source = sources.find(s.path);
    const std::string *text = source == sources.end() ? nullptr : source->second;
    LineStarts starts;
    auto column = [&](const model::Pos &pos) { return DisplayColumn(text, &starts, pos); };
    for (const StoredFields &f : *fields) lines->Diagnostic(f.file, f.pos, column(f.pos), f.severity, f.message, f.rule);
    return true;
  }

  void Bar(const std::string &last) {
    if (!tty_) return;
    const size_t width = 30;
    size_t total = scripts_.size();  // a bar over every script, as a pass may take only some
    size_t filled = total ? done_ * width / total : width;
    fprintf(stderr, "\r\033[K[%.*s%*s] %zu/%zu %s", static_cast<int>(filled), "##############################",
            static_cast<int>(width - filled), "", done_, total, last.c_str());
    fflush(stderr);
  }

  const BuildOptions &o_;
  std::vector<Script> &scripts_;
  bool tty_;
  size_t done_ = 0;
};

// The asset names every script's compile reported, looked up afresh in
// each build (the folders change without the scripts changing). A missing
// file is a warning, an error under -Werror.
bool CheckAssets(const BuildOptions &o, std::vector<Script> *scripts) {
  if (o.assetDirs.empty()) return true;
  AssetFolders folders(o.assetExtensions);
  for (const std::string &d : o.assetDirs)
    if (!folders.Add(d)) return FileError("cannot read asset folder", d), false;
  for (Script &s : *scripts) {
    s.assetWarnings.clear();
    s.assetErrors.clear();
    model::ScriptIndex index;
    // A manifest's entry whose assets do not read is damaged; its asset
    // names are held unknown rather than guessed.
    if (!DecodeAssets(s.reply.assets, &index.assets)) index.assets.clear();
    Reporter found(Output{});
    folders.Check(s.path, index, &found);
    for (model::Diagnostic d : found.All()) {
      d.severity = o.werror ? model::Diagnostic::Error : model::Diagnostic::Warning;
      (o.werror ? s.assetErrors : s.assetWarnings).push_back(std::move(d));
    }
  }
  return true;
}

// What the checks across scripts read of each script's last compile, lent
// from the scripts while it lives and given back after: a game has tens of
// thousands of scripts with dozens of labels and links each, which copied
// cost more than the checks themselves.
class LentFacts {
 public:
  explicit LentFacts(std::vector<Script> *scripts) : scripts_(*scripts), facts_(scripts->size()) {
    for (size_t i = 0; i < scripts_.size(); ++i) {
      facts_[i].relative = scripts_[i].relative;
      Swap(i);
    }
  }
  ~LentFacts() {
    for (size_t i = 0; i < scripts_.size(); ++i) Swap(i);
  }
  LentFacts(const LentFacts &) = delete;
  LentFacts &operator=(const LentFacts &) = delete;
  const std::vector<ScriptFacts> &facts() const { return facts_; }

 private:
  void Swap(size_t i) {
    Script &s = scripts_[i];
    ScriptFacts &f = facts_[i];
    f.labelLinks.swap(s.reply.refs);
    f.labels.swap(s.reply.labels);
    f.registers.swap(s.added);
    f.unregistered.swap(s.reply.unregistered);
  }

  std::vector<Script> &scripts_;
  std::vector<ScriptFacts> facts_;
};

// Whether the script's last compile knew which of its labels other scripts
// jump to as they do now; if not, its unused-label findings are stale.
bool KnewLabelUse(const Script &s) {
  if (!s.reply.compiled()) return true;  // a clash or a crash: nothing to redo
  return s.reply.usedElsewhere == s.usedElsewhere;
}

// References to other scripts must name a script of the build and, with a
// label, a label that script defines.
void CheckLinks(std::vector<Script> *scripts, ScriptFinder *finder) {
  for (Script &s : *scripts) {
    std::vector<std::string> &labels = s.reply.labels;  // searched by BrokenLinks
    if (!std::is_sorted(labels.begin(), labels.end())) std::sort(labels.begin(), labels.end());
  }
  LentFacts lent(scripts);
  const std::vector<ScriptFacts> &facts = lent.facts();
  for (size_t i = 0; i < scripts->size(); ++i)
    (*scripts)[i].linkErrors = BrokenLinks((*scripts)[i].path, facts[i], facts, finder);
}

// Test hook: with SCENAC_TEST_COMPILE_TWICE set, no first compile is
// settled and every script is compiled again with the game's flags, so that
// tests can hold the two ways' outputs against each other.
bool SettleHookOff() {
  const char *v = getenv("SCENAC_TEST_COMPILE_TWICE");
  return v && *v;
}

// The reply's kept text with only the given lines left.
void KeepLines(const Lines &lines, CompileReply *r) {
  std::vector<std::pair<std::string, std::string>> kept;
  for (auto &source : r->sources) {
    auto wanted = lines.find(source.first);
    if (wanted != lines.end() && !wanted->second.empty())
      kept.emplace_back(source.first, LinesOnly(source.second, wanted->second));
  }
  r->sources.swap(kept);
}

// The lines a replay needs: those where a diagnostic of the script, its
// compile's or the build's checks', has a column past the first, which is
// counted in characters from the line's bytes. A manifest keeps no more of
// a script's text: most scripts never show the lines of their links and
// assets, and a label's findings stand at its line's start.
Lines ShownLines(const Script &s) {
  Lines lines;
  AddLines(s.reply.diagnostics, &lines);
  AddLines(s.stored, &lines);
  AddLines(s.linkErrors, &lines);
  AddLines(s.assetWarnings, &lines);
  AddLines(s.assetErrors, &lines);
  return lines;
}

// Whether the kept text has every line the build's checks show for the
// script (lines that name a script or an asset, never empty). Neither a
// compile nor a manifest entry keeps the lines of links and assets: few
// scripts ever show one, and such a script is compiled again for them.
bool HasCheckedLines(const Script &s) {
  Lines lines;
  AddLines(s.linkErrors, &lines);
  AddLines(s.assetWarnings, &lines);
  AddLines(s.assetErrors, &lines);
  for (const auto &file : lines) {
    auto source = std::find_if(s.reply.sources.begin(), s.reply.sources.end(),
                               [&](const std::pair<std::string, std::string> &t) { return t.first == file.first; });
    if (source == s.reply.sources.end()) return false;
    std::set<int> present;
    int line = 0;
    for (size_t at = 0; at < source->second.size(); ++line) {
      size_t end = source->second.find('\n', at);
      if (end == std::string::npos) end = source->second.size();
      if (end > at) present.insert(line);
      at = end + 1;
    }
    for (int l : file.second)
      if (!present.count(l)) return false;
  }
  return true;
}

// Makes a first compile's reply what a compile with the game's flags and
// label uses gives, where nothing of it can differ but the flag addresses
// in its code and the warnings about labels other scripts jump to. That
// holds when it read no flag it did not know: every flag it found is found
// in the game's table too, every name it registered is there already, so
// the same records come out at the same places, and the same diagnostics.
// false: it is to be compiled again. The flag fields of its code are left
// in *fields for MoveFlagFields to write the game's addresses into (its
// failing, the script is compiled again too).
bool Settle(Script *s, const FlagTable &game, std::vector<FlagFields> *fields) {
  CompileReply &r = s->reply;
  if (!r.compiled() || !r.movable || !game.placed) return false;
  // Only a script that loses a warning has its diagnostics read.
  for (const UnusedLabel &u : r.unusedLabels)
    if (std::binary_search(s->usedElsewhere.begin(), s->usedElsewhere.end(), u.label)) {
      Materialize(s);
      break;
    }
  std::vector<bool> drop(r.diagnostics.size(), false);
  for (const UnusedLabel &u : r.unusedLabels) {
    // usedElsewhere comes sorted (LabelsUsedElsewhere).
    if (!std::binary_search(s->usedElsewhere.begin(), s->usedElsewhere.end(), u.label)) continue;
    // Made an error (-Werror): its compile failed, where it is to pass.
    if (r.diagnostics[u.diagnostic].severity != model::Diagnostic::Warning) return false;
    drop[u.diagnostic] = true;
  }
  size_t dropped = 0;
  std::vector<model::Diagnostic> kept;
  kept.reserve(r.diagnostics.size());
  for (size_t k = 0; k < r.diagnostics.size(); ++k)
    drop[k] ? ++dropped : (kept.push_back(std::move(r.diagnostics[k])), 0);
  r.diagnostics.swap(kept);
  r.warnings -= static_cast<int>(dropped);
  if (dropped) KeepLines(ShownLines(*s), &r);
  r.added.clear();  // with the game's flags registered first, none is new
  r.usedElsewhere = s->usedElsewhere;
  r.movable = false;
  fields->swap(r.flagFields);
  r.flagFields.clear();
  r.unusedLabels.clear();
  return true;
}

// Runs work on a thread of its own beside the caller (in the caller, when
// no thread can be had); Wait, or the object's end, waits for it.
class Beside {
 public:
  explicit Beside(std::function<void()> work) : work_(std::move(work)) {
    try {
      thread_ = std::thread([this] { work_(); });
    } catch (const std::system_error &) {
      work_();
    }
  }
  ~Beside() { Wait(); }
  Beside(const Beside &) = delete;
  Beside &operator=(const Beside &) = delete;
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::function<void()> work_;
  std::thread thread_;
};

// Leaves what a build made, and no longer reads, to the process's exit:
// freeing every script's diagnostics one by one took near a quarter of a
// fresh build process's instructions, and the system takes the whole at once. The
// holder is never freed, so it all stays reachable and leak checks quiet.
template <typename T>
void LeaveToExit(T &&value) {
  static auto *held = new std::vector<std::shared_ptr<void>>;
  held->push_back(std::make_shared<typename std::decay<T>::type>(std::forward<T>(value)));
}

// Every flag some script registers, once each, in byte order. A game
// registers some hundred thousand names, mostly the ones it registered in
// the last build (before, as the manifest keeps them): those are found in
// that list rather than sorted anew.
std::vector<std::string> RegisteredFlags(const std::vector<Script> &scripts, const std::vector<std::string> &before) {
  auto ascending = [](const std::string &a, const std::string &b) { return a >= b; };
  if (std::adjacent_find(before.begin(), before.end(), ascending) == before.end()) {
    std::unordered_map<std::string_view, size_t> known;
    known.reserve(before.size());
    for (size_t i = 0; i < before.size(); ++i) known.emplace(before[i], i);
    std::vector<char> seen(before.size(), 0);
    size_t found = 0;
    bool within = true;
    for (const Script &s : scripts)
      for (const std::string &f : s.added) {
        auto k = known.find(f);
        if (k == known.end()) within = false;
        else if (!seen[k->second]) seen[k->second] = 1, ++found;
      }
    if (within && found == before.size()) return before;
  }
  std::unordered_set<std::string_view> names;
  for (const Script &s : scripts) names.insert(s.added.begin(), s.added.end());
  std::vector<std::string> flags(names.begin(), names.end());
  std::sort(flags.begin(), flags.end());
  return flags;
}

// The records of a script's code: counted by its compile when this build
// writes a report, else (kept from a build without one) from its output.
int RecordsOf(const Script &s) {
  if (s.failed()) return 0;
  if (s.reply.records >= 0 || s.output.empty()) return std::max(s.reply.records, 0);
  std::string code, why;
  int records = 0;
  if (ReadFile(s.output, &code))
    VerifyCode(reinterpret_cast<const uint8_t *>(code.data()), static_cast<int32_t>(code.size()), &why, &records);
  return records;
}

bool WriteReport(const std::string &path, const std::vector<Script> &scripts) {
  nlohmann::ordered_json report = {{"scripts", nlohmann::ordered_json::array()}};
  for (const Script &s : scripts) {
    const CompileReply &r = s.reply;
    nlohmann::ordered_json diagnostics = nlohmann::ordered_json::array();
    for (size_t k = 0; k < r.diagnostics.size(); ++k)
      diagnostics.push_back(nlohmann::ordered_json::parse(ToMessage(DiagnosticOf(s, k)).dump()));
    for (const model::Diagnostic &d : s.linkErrors) diagnostics.push_back(nlohmann::ordered_json::parse(ToMessage(d).dump()));
    for (const model::Diagnostic &d : s.assetErrors)
      diagnostics.push_back(nlohmann::ordered_json::parse(ToMessage(d).dump()));
    for (const model::Diagnostic &d : s.assetWarnings)
      diagnostics.push_back(nlohmann::ordered_json::parse(ToMessage(d).dump()));
    std::string why = Run::Why(s);
    report["scripts"].push_back({{"script", s.relative},
                                 {"status", !why.empty() ? "failed" : s.upToDate ? "up to date" : "compiled"},
                                 {"reason", why},
                                 {"errors", r.errors + static_cast<int>(s.linkErrors.size() + s.assetErrors.size())},
                                 {"warnings", r.warnings + static_cast<int>(s.assetWarnings.size())},
                                 {"codeSize", s.failed() ? 0 : r.size},
                                 {"records", RecordsOf(s)},
                                 {"diagnostics", diagnostics}});
  }
  return WriteFileAtomic(path, report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

// Outputs reach the disk once, at the end, instead of a flush per file:
// one flush of the file system costs less than a flush of each of
// thousands of files, each of which waits for the journal.
void FlushOutputs(const std::string &outDir) {
  int fd = open(outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (syncfs(fd) != 0)
    fprintf(stderr, "%s\n", tr("scenac: cannot flush the output folder: {1}", i18n::SystemError(errno)).c_str());
  close(fd);
}
// With SCENAC_BUILD_TIMES set, the build's process prints how long each of
// its phases took to stderr, wall time and its own processor time, for a
// look at where a build's time goes.
class PhaseTimes {
 public:
  PhaseTimes() : on_(getenv("SCENAC_BUILD_TIMES") && *getenv("SCENAC_BUILD_TIMES")) { Now(&wall_, &cpu_); }
  void Mark(const char *phase) {
    if (!on_) return;
    double wall, cpu;
    Now(&wall, &cpu);
    fprintf(stderr, "scenac: time: %-8s %8.1f ms, this process %8.1f ms\n", phase, wall - wall_, cpu - cpu_);
    wall_ = wall, cpu_ = cpu;
  }

 private:
  static void Now(double *wall, double *cpu) {
    *wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    *cpu = 1e3 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;  // the process's, all its threads
  }
  bool on_;
  double wall_ = 0, cpu_ = 0;
};

// Everything besides the script that its code and diagnostics depend on.
std::string BuildKey(const BuildOptions &o) {
  std::string key = ToolHash() + "\n" + o.dir + "\n" + o.encoding + "\n" + o.name1 + "\n" + o.name2 + "\n" +
                    (o.prologue ? "p" : "-") + (o.werror ? "w" : "-");
  for (const std::string &w : o.warningOptions) key += " " + w;
  for (const std::string *file : {&o.macro, &o.flags, &o.globalFlags, &o.translation}) {
    std::string bytes;
    bool read = !file->empty() && ReadFile(*file, &bytes);
    key += "\n" + *file + (read ? " " + HashBytes(bytes) : " -");
  }
  return HashBytes(key);
}

// The build's start, in nanoseconds: files changed from about then on are
// racy in the manifest it writes (see Racy).
int64_t RacyFrom() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

// Whether a file with this time stamp may have changed again, after the
// build that started at racyFrom saw it, without its stamp telling: it was
// stamped from a little before that start on. A little: the clock that
// stamps files runs a tick behind, so a tenth of a second; three seconds
// where stamps are whole seconds (or two), as a stamp without a fraction
// says.
bool Racy(int64_t mtime, int64_t racyFrom) {
  const int64_t second = 1000000000;
  return mtime >= racyFrom - (mtime % second == 0 ? 3 * second : second / 10);
}

// Records the script's file as it is now in s->seen; true when it is what
// the manifest's entry was made from and its code (if it compiled) is there.
// A file whose stat is as the entry's is taken as unchanged without a read,
// unless it was changed so late before that build that its time stamp
// cannot tell (racyFrom); the hash of its bytes decides otherwise.
// present: the outputs the output folder's listing showed (see
// RemoveLeftovers); one it did not show is looked for.
bool Look(Script *s, const ManifestEntry *entry, int64_t racyFrom, const std::unordered_set<std::string> &present) {
  const struct stat &st = s->found;
  s->seen.size = st.st_size;
  s->seen.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#ifndef _WIN32
  s->seen.ctime = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
  s->seen.inode = st.st_ino;
  if (!entry) return false;  // compiled now: the worker hashes what it reads
  bool same = entry->size == s->seen.size && entry->mtime == s->seen.mtime && entry->ctime == s->seen.ctime &&
              entry->inode == s->seen.inode;
  if (same && !Racy(s->seen.mtime, racyFrom)) {
    s->seen.hash = entry->hash;
  } else {
    std::string bytes;
    if (ReadFile(s->path, &bytes)) s->seen.hash = HashBytes(bytes);
    same = !s->seen.hash.empty() && s->seen.hash == entry->hash;
  }
  if (!same || !entry->reply.compiled()) return false;
  bool compiled = entry->reply.status == 0;
  return !compiled || s->output.empty() || present.count(s->output) || access(s->output.c_str(), F_OK) == 0;
}

// Whether the file was seen as it is now when the manifest's entry was made.
bool SeenAsBefore(const ManifestEntry &now, const ManifestEntry &then) {
  return now.hash == then.hash && now.size == then.size && now.mtime == then.mtime && now.ctime == then.ctime &&
         now.inode == then.inode;
}

// The code of scripts that left the build goes with them. Both lists are
// in name order: a script still there keeps its code, and only a name
// that left is looked for among the outputs (another script's code may
// have its name, as a.txt's and a.scz's do).
void RemoveGone(const std::string &outDir, const Manifest &old, const std::vector<Script> &scripts) {
  std::set<std::string> now;
  auto here = scripts.begin();
  for (const auto &entry : old.scripts) {
    while (here != scripts.end() && here->relative < entry.first) ++here;
    if (here != scripts.end() && here->relative == entry.first) continue;
    if (now.empty())
      for (const Script &s : scripts) now.insert(s.output);
    std::string output = outDir + "/" + CodeName(entry.first);
    if (!now.count(output)) unlink(output.c_str());
  }
}
}  // namespace

// The settings every compile of the build shares, checked once: a flag
// file that cannot be read, or a player name CP932 cannot write, would fail
// every script with the same message.
bool SoundSettings(const BuildOptions &o) {
  for (const std::string *file : {&o.flags, &o.globalFlags}) {
    if (file->empty()) continue;
    std::string bytes, why;
    if (!ReadFile(*file, &bytes)) return FileError("cannot read flag file", *file), false;
    if (!CheckFlagFile(bytes, &why))
      return fprintf(stderr, "%s\n", tr("{1}: error: damaged save file: {2}", *file, why).c_str()), false;
  }
  for (const std::string *name : {&o.name1, &o.name2})
    if (!name->empty() && ToCp932(*name).empty())
      return fprintf(stderr, "%s\n",
                     tr("scenac: error: the player name \"{1}\" has no Shift_JIS (CP932) form", *name).c_str()),
             false;
  return true;
}

int RunBuild(const BuildOptions &given) {
  const int64_t racyFrom = RacyFrom();  // before any file is looked at
  PhaseTimes times;
  BuildOptions o = given;
  if (!SoundSettings(o)) return EXIT_USAGE;
  while (o.dir.size() > 1 && o.dir.back() == '/') o.dir.pop_back();
  struct stat st;
  if (stat(o.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return FileError("cannot read folder", o.dir);
  if (!o.outDir.empty() && !MakeFolders(o.outDir)) return EXIT_USAGE;
  if (!o.outDir.empty() && !LockOutput(o.outDir)) return EXIT_USAGE;
  std::unordered_set<std::string> present;  // code files in the output folder
  if (!o.outDir.empty()) RemoveLeftovers(o.outDir, &present);
  // The last build's manifest is read while the folders are walked: neither
  // needs the other, and in a build with nothing to do each takes a good
  // part of the time. Declared before the reading, so that any early return
  // waits for the reader before letting go of what it writes.
  Manifest old;
  std::string key;
  auto load = [&] {
    key = BuildKey(o);
    return !o.force && LoadManifest(o.outDir, &old);
  };
  std::future<bool> loading;
  if (!o.outDir.empty()) {
    try {
      loading = std::async(std::launch::async, load);
    } catch (const std::system_error &) {
      // No thread to be had: it is read after the walk, then.
    }
  }
  Walk walk;
  walk.root = o.dir;
  walk.follow = o.followSymlinks;
  struct stat out;
  if (!o.outDir.empty() && stat(o.outDir.c_str(), &out) == 0) walk.seen.insert({out.st_dev, out.st_ino});
  walk.seen.insert({st.st_dev, st.st_ino});
  std::vector<std::string> folders = o.scriptDirs;
  if (folders.empty()) folders = {"."};
  for (std::string f : folders) {
    while (f.compare(0, 2, "./") == 0) f.erase(0, 2);
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    if (f == "." || f.empty()) {
      Visit(&walk, "");
      continue;
    }
    std::string path = o.dir == "." ? f : o.dir + "/" + f;
    struct stat fs;
    if (stat(path.c_str(), &fs) == 0 && S_ISREG(fs.st_mode) && IsScript(f)) {
      walk.scripts.emplace_back(f, fs);  // a single script
      continue;
    }
    if (stat(path.c_str(), &fs) != 0 || !S_ISDIR(fs.st_mode)) {
      if (errno == 0) errno = ENOTDIR;
      return FileError("cannot read script folder", path);
    }
    if (walk.seen.insert({fs.st_dev, fs.st_ino}).second) Visit(&walk, f);
  }
  auto byName = [](const auto &a, const auto &b) { return a.first < b.first; };
  std::stable_sort(walk.scripts.begin(), walk.scripts.end(), byName);
  auto sameName = [](const auto &a, const auto &b) { return a.first == b.first; };
  walk.scripts.erase(std::unique(walk.scripts.begin(), walk.scripts.end(), sameName), walk.scripts.end());
  for (const std::string &link : walk.skippedLinks)
    fprintf(
        stderr, "%s\n",
        tr("{1}/{2}: note: a link to a folder, not followed (--follow-symlinks follows links)", o.dir, link)
            .c_str());
  times.Mark("walk");

  std::vector<Script> scripts;
  scripts.reserve(walk.scripts.size());
  std::map<std::string, std::string> outputs;  // output -> the script that writes it
  std::set<std::string> made;                  // output folders, each made once
  for (const auto &[relative, found] : walk.scripts) {
    Script s;
    s.relative = relative;
    s.found = found;
    s.path = o.dir == "." ? relative : o.dir + "/" + relative;
    if (!o.outDir.empty()) {
      s.output = o.outDir + "/" + CodeName(relative);
      size_t slash = s.output.rfind('/');
      std::string folder = s.output.substr(0, slash);
      if (made.insert(folder).second && !MakeFolders(folder)) return EXIT_USAGE;
      auto taken = outputs.emplace(s.output, relative);
      if (!taken.second) s.reply.outcome = CompileReply::CLASH, s.reply.why = taken.first->second;
    }
    scripts.push_back(std::move(s));
  }
  for (const std::string &entry : o.entries) {
    bool known = std::any_of(scripts.begin(), scripts.end(),
                             [&](const Script &s) { return ScenarioKey(s.relative) == ScenarioKey(entry); });
    if (!known) {
      fprintf(stderr, "%s\n",
              tr("scenac: error: the entry script \"{1}\" is no script of the build", entry).c_str());
      return EXIT_USAGE;
    }
  }
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  size_t jobs = static_cast<size_t>(o.jobs > 0 ? o.jobs : (cpus > 0 ? cpus : 1));

  auto started = std::chrono::steady_clock::now();
  bool loaded = loading.valid() ? loading.get() : !o.outDir.empty() && load();
  bool have = loaded && old.key == key;
  std::vector<size_t> changed, rest;
  // Whether the manifest already says all that this build will: every
  // script kept, each file as it was seen then, none gone.
  bool recorded = have;
  size_t listed = 0;
  for (size_t i = 0; i < scripts.size(); ++i) {
    Script &s = scripts[i];
    if (s.reply.outcome == CompileReply::CLASH) continue;
    ++listed;
    auto entry = have ? old.scripts.find(s.relative) : old.scripts.end();
    // A racy file stays so until a build writes the manifest for another
    // reason: it costs a read of the few files changed just before.
    s.upToDate = Look(&s, entry == old.scripts.end() ? nullptr : &entry->second, old.racyFrom, present);
    recorded = recorded && s.upToDate && SeenAsBefore(s.seen, entry->second);
    if (s.upToDate) {
      s.reply = std::move(entry->second.reply);
      s.stored = entry->second.diagnostics;
      s.added = std::move(entry->second.added);
    }
    (s.upToDate ? rest : changed).push_back(i);
  }
  recorded = recorded && listed == old.scripts.size();
  times.Mark("manifest");

  Run run(o, &scripts);
  // The engine keeps its flag table from script to script, so each script is
  // compiled with every flag some script of the game registers, in name
  // order whatever the order of the files or jobs. A first compile finds
  // what each script registers; most are then settled, the rest compiled
  // again with the game's flags.
  run.Pass(changed, {}, Stage::FIRST, jobs);
  times.Mark("first");
  for (size_t i : changed) scripts[i].added = scripts[i].reply.added;
  std::vector<std::string> flags = RegisteredFlags(scripts, old.flags);
  // The scripts' names stay as they are: links are resolved once for all checks.
  std::map<std::string, size_t> byKey;
  for (size_t i = 0; i < scripts.size(); ++i) byKey.emplace(ScenarioKey(scripts[i].relative), i);
  ScriptFinder finder(byKey);
  // A label that some &GOTOTEXT names is used; every script's references are in.
  {
    LentFacts lent(&scripts);
    std::vector<std::vector<std::string>> usedElsewhere = LabelsUsedElsewhere(lent.facts(), &finder);
    for (size_t i = 0; i < scripts.size(); ++i) scripts[i].usedElsewhere = std::move(usedElsewhere[i]);
  }
  FlagTable game;
  bool settle = !changed.empty() && !SettleHookOff() && ReplayFlagTable(o.flags, o.globalFlags, flags, &game);
  std::vector<char> settled(changed.size(), 0);
  std::vector<std::vector<FlagFields>> fields(changed.size());
  if (settle)
    ForEachOnThreads(changed.size(), jobs,
                     [&](size_t k) { settled[k] = Settle(&scripts[changed[k]], game, &fields[k]); });
  // The settled scripts' code files get the game's flag addresses beside
  // the checks across scripts, which read none of them; a script whose
  // file could not be written is compiled again, and the checks made again.
  std::vector<char> moved(changed.size(), 1);
  Beside moving([&] {
    ForEachOnThreads(changed.size(), jobs, [&](size_t k) {
      if (settled[k]) moved[k] = MoveFlagFields(scripts[changed[k]].output, fields[k], game);
    });
  });
  times.Mark("settle");
  std::vector<size_t> recompile;
  for (size_t k = 0; k < changed.size(); ++k)
    if (!settled[k]) recompile.push_back(changed[k]);
  if (have && flags != old.flags) {
    // Other flags, other code: the scripts kept from the last run are stale.
    for (size_t i : rest) scripts[i].upToDate = false;
    recompile.insert(recompile.end(), rest.begin(), rest.end());
    std::sort(recompile.begin(), recompile.end());
  }
  // No worker writes a code file while settling still does.
  if (!recompile.empty()) moving.Wait();
  run.Pass(recompile, flags, Stage::FINAL, jobs);
  // Compiled before the uses of their labels in other scripts were known,
  // or kept from a run when other scripts used them differently.
  std::vector<size_t> again;
  for (size_t i = 0; i < scripts.size(); ++i)
    if (!KnewLabelUse(scripts[i])) again.push_back(i), scripts[i].upToDate = false;
  if (!again.empty()) moving.Wait();
  run.Pass(again, flags, Stage::FINAL, jobs);
  recorded = recorded && flags == old.flags && again.empty();
  times.Mark("again");
  auto check = [&] {
    CheckLinks(&scripts, &finder);
    if (!CheckAssets(o, &scripts)) return false;
    // Compiled again for the lines of what the checks found, which neither a
    // compile nor a manifest entry keeps; the checks then find the same.
    std::vector<size_t> forLines;
    for (size_t i = 0; i < scripts.size(); ++i)
      if (scripts[i].reply.compiled() && !HasCheckedLines(scripts[i]))
        forLines.push_back(i), scripts[i].upToDate = false;
    if (!forLines.empty()) {
      moving.Wait();
      run.Pass(forLines, flags, Stage::LINES, jobs);
      recorded = false;
      CheckLinks(&scripts, &finder);
      if (!CheckAssets(o, &scripts)) return false;
    }
    LentFacts lent(&scripts);
    std::vector<std::map<size_t, std::vector<std::string>>> notes = UnregisteredFlagNotes(lent.facts());
    for (size_t i = 0; i < scripts.size(); ++i) scripts[i].flagNotes = std::move(notes[i]);
    return true;
  };
  if (!check()) return EXIT_USAGE;
  moving.Wait();
  std::vector<size_t> unmoved;
  for (size_t k = 0; k < changed.size(); ++k)
    if (settled[k] && !moved[k]) unmoved.push_back(changed[k]);
  if (!unmoved.empty()) {
    run.Pass(unmoved, flags, Stage::FINAL, jobs);
    if (!check()) return EXIT_USAGE;
  }
  times.Mark("checks");
  run.Show();
  times.Mark("log");

  size_t failed = 0, errors = 0, warnings = 0, upToDate = 0;
  for (const Script &s : scripts) {
    failed += s.failed();
    upToDate += s.upToDate;
    errors += static_cast<size_t>(s.reply.errors) + s.linkErrors.size() + s.assetErrors.size();
    warnings += static_cast<size_t>(s.reply.warnings) + s.assetWarnings.size();
    // No code of a failed script may pass for fresh.
    if (s.failed() && !s.output.empty() && s.reply.outcome != CompileReply::CLASH) unlink(s.output.c_str());
  }
  int status = failed ? EXIT_FAULT : EXIT_CLEAN;
  if (!o.report.empty()) {
    for (Script &s : scripts) Materialize(&s);
    if (!WriteReport(o.report, scripts)) status = FileError("cannot write", o.report);
  }
  times.Mark("report");
  if (!o.outDir.empty()) {
    RemoveGone(o.outDir, old, scripts);
    if (!recorded) {
      // The replies go into the manifest: nothing reads them after this.
      Manifest now;
      now.key = key;
      now.flags = flags;
      now.racyFrom = racyFrom;
      for (Script &s : scripts) {
        if (s.reply.outcome == CompileReply::CLASH) continue;
        ManifestEntry e = s.seen;
        if (!s.reply.hash.empty()) e.hash = std::move(s.reply.hash);
        e.added = std::move(s.added);
        KeepLines(ShownLines(s), &s.reply);
        e.diagnostics = s.stored;  // written as they stand
        e.reply = std::move(s.reply);
        e.reply.hash.clear();  // the entry's own hash says it
        now.scripts.emplace(s.relative, std::move(e));
      }
      // The code reaches the disk before the manifest that vouches for it,
      // so a crash between the two can only make the next build compile
      // again; a build that wrote nothing has nothing to flush.
      times.Mark("entries");
      FlushOutputs(o.outDir);
      times.Mark("flush");
      if (!SaveManifest(o.outDir, now, old.bytes)) FileError("cannot write the build manifest in", o.outDir);
      LeaveToExit(std::move(now));
    }
  }
  times.Mark("write");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const size_t files = scripts.size();
  // What the build read and made goes with the process, not a string at a time.
  LeaveToExit(std::move(scripts));
  LeaveToExit(std::move(old));
  // One text for one and one for more, as English needs; the catalog maps both.
  auto count = [](size_t n, const char *one, const char *more) {
    return n == 1 ? std::string(tr(one)) : tr(more, n);
  };
  if (o.out.format != Format::Text) return status;  // the log alone, for the program reading it
  std::string kept = upToDate ? " " + tr("({1} up to date)", upToDate) : "";
  char time[32];
  snprintf(time, sizeof time, "%.2f", seconds);
  fprintf(stderr, "%s\n",
          tr("{1}{2}, {3} failed, {4}, {5}, {6} s", count(files, N_("1 file"), N_("{1} files")),
             kept, failed, count(errors, N_("1 error"), N_("{1} errors")),
             count(warnings, N_("1 warning"), N_("{1} warnings")), time)
              .c_str());
  return status;
}

int RunBuildCommand(BuildOptions o, bool dirGiven, const std::function<bool(const char *)> &given) {
  std::string root = FindProject(dirGiven ? o.dir : ".");
  if (root.empty()) {
    if (dirGiven) return RunBuild(o);
    fprintf(
        stderr, "%s\n",
        tr("scenac: error: no {1} in this folder or any folder above it; `scenac init` writes one, or name "
           "the folder to build: scenac build DIR",
           PROJECT_FILE)
            .c_str());
    return EXIT_USAGE;
  }
  Project p;
  std::string error;
  if (!LoadProject(root, &p, &error)) return fprintf(stderr, "%s\n", error.c_str()), EXIT_USAGE;
  ApplyProject(p, given, &o);
  return RunBuild(o);
}

}  // namespace tool
