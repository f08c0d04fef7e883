// The language server as an editor meets it: `scenac lsp` started on a
// workspace of generated scripts and timed from outside, over its pipes.
//   scenac_lsp_bench SCENAC [scripts=2000] [rounds=20]
// - diagnostics: a one-character change to the 1 MB corpus (a character
//   typed, then taken away), until the last byte of the diagnostics of that
//   version has arrived (the server's debounce included), and until this
//   client has parsed them too; with the corpus's macro file and without it
//   (every macro use then a finding: thousands of diagnostics a change);
// - completion: a completion request in the same document, until its answer;
// - memory: the server's resident size on a workspace of many scripts once
//   it is opened, after the diagnostics of one open script (which compile
//   every other script for the flags it registers), and after workspace
//   symbols.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corpus.h"
#include "tools/lsp_text.h"
#include "tools/lsp_transport.h"

namespace {
using lsp::Json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

class Server {
 public:
  Server(const std::string &scenac) {
    int in[2], out[2];
    if (pipe(in) || pipe(out)) abort();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execl(scenac.c_str(), scenac.c_str(), "lsp", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Server() {
    close(to_);
    waitpid(pid_, nullptr, 0);
    close(from_);
  }
  void Send(const Json &m) {
    std::string b = lsp::Frame(m);
    for (size_t d = 0; d < b.size();) {
      ssize_t n = write(to_, b.data() + d, b.size() - d);
      if (n <= 0) abort();
      d += static_cast<size_t>(n);
    }
  }
  // The next message; *arrived: when its last byte was read, before the
  // parse, which is the client's work and not the server's.
  Json Read(Clock::time_point *arrived = nullptr) {
    for (;;) {
      Json m;
      std::string why;
      if (reader_.Next(&m, &why) == lsp::MessageReader::MESSAGE) {
        if (arrived) *arrived = lastRead_;
        return m;
      }
      char buf[1 << 16];
      ssize_t n = read(from_, buf, sizeof buf);
      if (n <= 0) {
        fprintf(stderr, "the server has gone\n");
        exit(1);
      }
      lastRead_ = Clock::now();
      reader_.Feed(buf, static_cast<size_t>(n));
    }
  }
  Json Call(int id, const std::string &method, const Json &params) {
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    for (;;) {
      Json m = Read();
      if (m.contains("id") && m["id"] == id) return m;
    }
  }
  void Notify(const std::string &method, const Json &params) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  Json DiagnosticsOf(int version, Clock::time_point *arrived = nullptr) {
    for (;;) {
      Json m = Read(arrived);
      if (m.value("method", "") == "textDocument/publishDiagnostics" &&
          m["params"].value("version", -1) == version)
        return m;
    }
  }
  long PeakKiB() const { return Status("VmHWM:"); }
  long ResidentKiB() const { return Status("VmRSS:"); }

 private:
  long Status(const std::string &field) const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(f, line))
      if (line.compare(0, field.size(), field) == 0) return atol(line.c_str() + field.size());
    return -1;
  }
  pid_t pid_;
  int to_, from_;
  lsp::MessageReader reader_;
  Clock::time_point lastRead_;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Report(const char *what, std::vector<double> v, double target) {
  std::sort(v.begin(), v.end());
  double median = v[v.size() / 2], p90 = v[v.size() * 9 / 10], worst = v.back();
  printf("%-34s median %7.2f ms  p90 %7.2f ms  max %7.2f ms  (target %.0f ms: %s)\n", what, median, p90,
         worst, target, p90 <= target ? "met" : "MISSED");
}

void Initialize(Server &s, const std::string &root, const std::string &macroFile = "") {
  Json params = {{"processId", nullptr}, {"rootUri", "file://" + root}, {"capabilities", Json::object()}};
  if (!macroFile.empty()) params["initializationOptions"] = {{"macroFile", macroFile}};
  s.Call(1, "initialize", params);
  s.Notify("initialized", Json::object());
}

// One-character changes to one open document of the 1 MB corpus, each timed
// until the diagnostics of its version arrive, and a completion after each.
void TimeChanges(const std::string &scenac, const std::string &root, const Corpus &big, bool withMacros,
                 int rounds) {
  fs::create_directories(root);
  std::ofstream(root + "/big.txt", std::ios::binary) << big.script;
  if (withMacros) std::ofstream(root + "/big.mac", std::ios::binary) << big.macros;
  std::string text = lsp::Text::FromLibrary(big.script).Utf8();
  Server s(scenac);
  Initialize(s, root, withMacros ? "big.mac" : "");
  std::string uri = "file://" + root + "/big.txt";
  s.Notify("textDocument/didOpen",
           {{"textDocument", {{"uri", uri}, {"languageId", "scenac"}, {"version", 1}, {"text", text}}}});
  size_t published = s.DiagnosticsOf(1)["params"]["diagnostics"].size();
  printf("1 MB corpus %s: %zu bytes of CP932, %zu of UTF-8, %zu diagnostics\n",
         withMacros ? "with its macro file" : "without its macro file (every macro use a finding)",
         big.script.size(), text.size(), published);
  std::vector<double> arrived, parsed, completion;
  for (int r = 0; r < rounds; ++r) {
    int version = r + 2;
    // A character typed on a line, then taken away again: every change
    // changes the text, and the script keeps its size.
    int line = 10 + r / 2;
    Json at = {{"line", line}, {"character", 0}}, after = {{"line", line}, {"character", 1}};
    Json change = r % 2 ? Json{{"range", {{"start", at}, {"end", after}}}, {"text", ""}}
                        : Json{{"range", {{"start", at}, {"end", at}}}, {"text", "あ"}};
    auto start = Clock::now();
    Clock::time_point last;
    s.Notify("textDocument/didChange",
             {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", Json::array({change})}});
    s.DiagnosticsOf(version, &last);
    parsed.push_back(Ms(Clock::now() - start));
    arrived.push_back(Ms(last - start));
    Json where = {{"line", line}, {"character", 0}};
    start = Clock::now();
    s.Call(100 + r, "textDocument/completion", {{"textDocument", {{"uri", uri}}}, {"position", where}});
    completion.push_back(Ms(Clock::now() - start));
  }
  Report("  diagnostics after a change", arrived, 50);
  Report("    and parsed by this client", parsed, 50);
  Report("  completion", completion, 20);
  s.Call(9, "shutdown", Json());
  s.Notify("exit", Json());
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: scenac_lsp_bench SCENAC [scripts=2000] [rounds=20]\n");
    return 2;
  }
  std::string scenac = argv[1];
  int scripts = argc > 2 ? atoi(argv[2]) : 2000, rounds = argc > 3 ? atoi(argv[3]) : 20;
  signal(SIGPIPE, SIG_IGN);
  std::string root = fs::temp_directory_path() / ("scenac-lsp-bench-" + std::to_string(getpid()));
  Corpus big = Corpus_Mixed(1000000, 1);
  TimeChanges(scenac, root + "/one", big, true, rounds);
  TimeChanges(scenac, root + "/bare", big, false, rounds);

  // Memory: a workspace of many scripts, all compiled.
  fs::create_directories(root + "/many");
  size_t bytes = 0;
  for (int i = 0; i < scripts; ++i) {
    Corpus c = Corpus_Mixed(5000, static_cast<uint32_t>(i + 7));
    bytes += c.script.size();
    std::ofstream(root + "/many/s" + std::to_string(i) + ".txt", std::ios::binary) << c.script;
  }
  {
    Server s(scenac);
    Initialize(s, root + "/many");
    long opened = s.ResidentKiB();
    // One script opened: its diagnostics need the flags every other script
    // registers, so the server compiles them all once.
    std::ifstream first(root + "/many/s0.txt", std::ios::binary);
    std::string firstText((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    auto start = Clock::now();
    s.Notify("textDocument/didOpen", {{"textDocument",
                                       {{"uri", "file://" + root + "/many/s0.txt"},
                                        {"languageId", "scenac"},
                                        {"version", 1},
                                        {"text", lsp::Text::FromLibrary(firstText).Utf8()}}}});
    s.DiagnosticsOf(1);
    double diagnosed = Ms(Clock::now() - start);
    usleep(200000);  // the server frees what it replaced once it is idle
    long afterDiagnostics = s.ResidentKiB(), peakDiagnostics = s.PeakKiB();
    // Changes to the open script: each is checked against the rest of the game.
    std::vector<double> changes;
    for (int r = 0; r < rounds; ++r) {
      Json at = {{"line", 0}, {"character", 0}}, after = {{"line", 0}, {"character", 1}};
      Json change = r % 2 ? Json{{"range", {{"start", at}, {"end", after}}}, {"text", ""}}
                          : Json{{"range", {{"start", at}, {"end", at}}}, {"text", "あ"}};
      auto t = Clock::now();
      Clock::time_point last;
      s.Notify("textDocument/didChange", {{"textDocument", {{"uri", "file://" + root + "/many/s0.txt"}, {"version", r + 2}}},
                                          {"contentChanges", Json::array({change})}});
      s.DiagnosticsOf(r + 2, &last);
      changes.push_back(Ms(last - t));
    }
    start = Clock::now();
    Json symbols = s.Call(2, "workspace/symbol", {{"query", ""}});
    double ms = Ms(Clock::now() - start);
    printf("workspace of %d scripts (%.1f MB): resident %ld KiB once opened; first diagnostics of one script in %.0f "
           "ms, then resident %ld KiB (peak %ld KiB); workspace symbols in %.0f ms (%zu labels), then resident %ld KiB "
           "(peak %ld KiB)\n",
           scripts, bytes / 1e6, opened, diagnosed, afterDiagnostics, peakDiagnostics, ms, symbols["result"].size(),
           s.ResidentKiB(), s.PeakKiB());
    Report("  diagnostics after a change of one script", changes, 50);
    s.Call(9, "shutdown", Json());
    s.Notify("exit", Json());
  }
  fs::remove_all(root);
  return 0;
}
