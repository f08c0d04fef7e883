#include "lsp_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

#include "i18n.h"
#include "project.h"

namespace lsp {
namespace {
using Clock = std::chrono::steady_clock;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const Json &Member(const Json &object, const char *name) {
  if (!object.is_object()) throw RpcError{INVALID_PARAMS, tr("params must be an object")};
  auto it = object.find(name);
  if (it == object.end()) throw RpcError{INVALID_PARAMS, tr("missing {1}", name)};
  return *it;
}

std::string StringMember(const Json &object, const char *name) {
  const Json &v = Member(object, name);
  if (!v.is_string()) throw RpcError{INVALID_PARAMS, tr("{1} must be a string", name)};
  return v.get<std::string>();
}

int IntMember(const Json &object, const char *name) {
  const Json &v = Member(object, name);
  if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > INT32_MAX)
    throw RpcError{INVALID_PARAMS, tr("{1} must be a non-negative integer", name)};
  return v.get<int>();
}
#ifdef _WIN32
// A drive path is "/C:/dir" in a URI: the slash before the drive goes, and
// "\" between folders is "/" there.
std::string FromUriPath(const std::string &p) {
  bool drive = p.size() >= 3 && p[0] == '/' && isalpha(static_cast<unsigned char>(p[1])) && p[2] == ':';
  return drive ? p.substr(1) : p;
}
std::string ToUriPath(std::string p) {
  for (char &c : p)
    if (c == '\\') c = '/';
  bool drive = p.size() >= 2 && isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
  return drive ? "/" + p : p;
}
#else
std::string FromUriPath(const std::string &p) { return p; }
std::string ToUriPath(const std::string &p) { return p; }
#endif

std::string UriToPath(const std::string &uri) {
  if (uri.compare(0, 7, "file://") != 0) return "";
  size_t slash = uri.find('/', 7);  // past the host, normally empty
  if (slash == std::string::npos) return "";
  std::string path;
  for (size_t i = slash; i < uri.size(); ++i) {
    int hi, lo;
    if (uri[i] == '%' && i + 2 < uri.size() && (hi = HexValue(uri[i + 1])) >= 0 &&
        (lo = HexValue(uri[i + 2])) >= 0) {
      path += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return FromUriPath(path);
}

std::string PathToUri(const std::string &path) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : ToUriPath(path)) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += HEX[c >> 4];
      uri += HEX[c & 15];
    }
  }
  return uri;
}

Server::Server(int in, int out, const ServerOptions &options) : in_(in), out_(out), options_(options) {
  requests_["shutdown"] = [this](const Json &) {
    shutdown_ = true;
    return Json();
  };
  RegisterFeatures();
}

void Server::Send(const Json &message) {
  if (!alive_) return;
  std::string &bytes = wire_;
  for (size_t done = FrameInto(message, &bytes); done < bytes.size();) {
    ssize_t n = write(out_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      alive_ = false;  // the client has gone: nobody is left to answer
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void Server::Reply(const Json &id, const Json &result) {
  Send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

void Server::ReplyError(const Json &id, int code, const std::string &message) {
  Send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Server::Notify(const std::string &method, Json params) {

  // Built by moves: a brace list would copy a thousand diagnostics twice.
  Json message = Json::object();
  message["jsonrpc"] = "2.0";
  message["method"] = method;
  message["params"] = std::move(params);
  Send(message);
  // A thousand diagnostics take milliseconds to free: that waits until the
  // client has them and nothing else is asked of us.
  spent_.push_back(std::move(message));
}

void Server::Handle(const Json &message) {
  bool valid = message.is_object() && message.value("jsonrpc", Json()) == "2.0";
  auto id = valid ? message.find("id") : message.end();
  bool hasId = valid && id != message.end();
  if (hasId && !id->is_string() && !id->is_number_integer() && !id->is_null()) valid = false;
  auto method = valid ? message.find("method") : message.end();
  if (!valid || (method != message.end() && !method->is_string())) {
    ReplyError(hasId && valid ? *id : Json(), INVALID_REQUEST, "not a JSON-RPC 2.0 message");
    return;
  }
  if (method == message.end()) return;  // a response to a request of ours: nothing waits for one
  Json params = message.value("params", Json::object());
  if (hasId)
    Request(*id, method->get<std::string>(), params);
  else
    Notification(method->get<std::string>(), params);
}

void Server::Request(const Json &id, const std::string &method, const Json &params) {
  try {
    if (method == "initialize") {
      if (initialized_) throw RpcError{INVALID_REQUEST, tr("initialize was sent twice")};
      Reply(id, Initialize(params));
      return;
    }
    if (!initialized_) throw RpcError{SERVER_NOT_INITIALIZED, tr("initialize first")};
    if (shutdown_) throw RpcError{INVALID_REQUEST, tr("the server is shutting down")};
    auto handler = requests_.find(method);
    if (handler == requests_.end()) throw RpcError{METHOD_NOT_FOUND, tr("unknown method {1}", method)};
    Json result = handler->second(params);
    held_.clear();
    Reply(id, result);
  } catch (const RpcError &e) {
    held_.clear();
    ReplyError(id, e.code, e.message);
  } catch (const Json::exception &e) {
    ReplyError(id, INVALID_PARAMS, e.what());
  } catch (const std::exception &e) {
    ReplyError(id, INTERNAL_ERROR, e.what());
  }
}

void Server::Notification(const std::string &method, const Json &params) {
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (!initialized_ || shutdown_) return;  // notifications before initialize are dropped
  try {
    if (method == "textDocument/didOpen")
      DidOpen(params);
    else if (method == "textDocument/didChange")
      DidChange(params);
    else if (method == "textDocument/didSave")
      Schedule(StringMember(Member(params, "textDocument"), "uri"), 0);
    else if (method == "textDocument/didClose")
      DidClose(params);
    // Anything else ("initialized", "$/cancelRequest", settings) needs nothing from us.
  } catch (const RpcError &e) {
    fprintf(stderr, "scenac lsp: %s: %s\n", method.c_str(), e.message.c_str());
  } catch (const std::exception &e) {
    fprintf(stderr, "scenac lsp: %s: %s\n", method.c_str(), e.what());
  }
}

Json Server::Initialize(const Json &params) {
  // UTF-8 columns need no conversion in most clients; UTF-16 is the default
  // every client understands.
  const Json *offered = nullptr;
  if (params.is_object() && params.contains("capabilities")) {
    const Json &caps = params["capabilities"];
    if (caps.is_object() && caps.contains("general") && caps["general"].is_object() &&
        caps["general"].contains("positionEncodings"))
      offered = &caps["general"]["positionEncodings"];
  }
  // The editor's language, when it says one, over the environment's: the
  // server's messages, hovers and diagnostics are in it.
  if (params.is_object() && params.contains("locale") && params["locale"].is_string())
    i18n::SetLanguage(i18n::FromTag(params["locale"].get<std::string>()));
  units = Units::UTF16;
  if (offered && offered->is_array())
    for (const Json &e : *offered)
      if (e == "utf-8") units = Units::UTF8;
  initialized_ = true;
  Configure(params);
  // Speakers, voices, break marks and colours have no standard type: the
  // nearest standard ones, so that every theme colours them.
  Json legend = {{"tokenTypes",
                  {"keyword", "label", "macro", "variable", "string", "class", "property", "operator", "enumMember",
                   "comment"}},
                 {"tokenModifiers", Json::array()}};
  Json capabilities = {
      {"positionEncoding", units == Units::UTF8 ? "utf-8" : "utf-16"},
      {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"renameProvider", {{"prepareProvider", true}}},
      {"hoverProvider", true},
      {"completionProvider", {{"triggerCharacters", {"&", "@", " ", "(", ","}}}},
      {"signatureHelpProvider", {{"triggerCharacters", {" "}}}},
      {"documentSymbolProvider", true},
      {"workspaceSymbolProvider", true},
      {"foldingRangeProvider", true},
      {"semanticTokensProvider", {{"legend", legend}, {"full", true}}},
      {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
  };
  return {{"capabilities", capabilities}, {"serverInfo", {{"name", "scenac"}}}};
}

// Where the scripts are and how they compile: the workspace folder, and the
// client's initializationOptions (macroFile relative to the folder,
// prologue, name1, name2).
void Server::Configure(const Json &params) {
  std::string root;
  if (params.contains("rootUri") && params["rootUri"].is_string()) root = UriToPath(params["rootUri"]);
  if (root.empty() && params.contains("workspaceFolders") && params["workspaceFolders"].is_array() &&
      !params["workspaceFolders"].empty() && params["workspaceFolders"][0].is_object())
    root = UriToPath(params["workspaceFolders"][0].value("uri", ""));
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  workspace.root = root;
  auto inRoot = [&](const std::string &path) {
    return path.empty() || path[0] == '/' || root.empty() ? path : root + "/" + path;
  };
  // The project file says how the game's scripts compile, as for a build.
  tool::Project project;
  std::string error;
  if (!root.empty() && !tool::FindProject(root).empty()) {
    if (tool::LoadProject(tool::FindProject(root), &project, &error)) {
      workspace.root = root = project.root;
      if (project.macro) workspace.macroFile = inRoot(*project.macro);
      if (project.prologue) workspace.prologue = *project.prologue;
      if (project.werror) workspace.werror = *project.werror;
      if (project.name1) workspace.name1 = EncodeCp932(*project.name1, nullptr);
      if (project.name2) workspace.name2 = EncodeCp932(*project.name2, nullptr);
      if (project.flags) workspace.flagFile = inRoot(*project.flags);
      if (project.globalFlags) workspace.globalFlagFile = inRoot(*project.globalFlags);
      for (const std::string &f : project.scripts) workspace.scriptFolders.push_back(inRoot(f));
      for (const std::string &f : project.assets) workspace.assetFolders.push_back(inRoot(f));
    } else {
      Notify("window/showMessage", {{"type", 1}, {"message", error}});
    }
  }
  // The client's settings come after the project's.
  Json options = params.value("initializationOptions", Json::object());
  if (!options.is_object()) return;
  if (options.value("macroFile", "") != "") workspace.macroFile = inRoot(options.value("macroFile", ""));
  if (options.contains("prologue")) workspace.prologue = options.value("prologue", false);
  if (options.value("name1", "") != "") workspace.name1 = EncodeCp932(options.value("name1", ""), nullptr);
  if (options.value("name2", "") != "") workspace.name2 = EncodeCp932(options.value("name2", ""), nullptr);
}

Document &Server::Open(const Json &params) {
  std::string uri = StringMember(Member(params, "textDocument"), "uri");
  auto it = documents.find(uri);
  if (it == documents.end()) throw RpcError{REQUEST_FAILED, tr("document not open: {1}", uri)};
  return it->second;
}

void Server::DidOpen(const Json &params) {
  const Json &td = Member(params, "textDocument");
  std::string uri = StringMember(td, "uri");
  Document doc;
  doc.uri = uri;
  doc.path = UriToPath(uri);
  doc.version = td.contains("version") && td["version"].is_number_integer() ? td["version"].get<int>() : 0;
  std::string text = StringMember(td, "text");
  workspace.SetOpen(doc.Key(), &text);
  bool macro = doc.Key() == workspace.macroFile;
  documents[uri] = std::move(doc);
  if (macro)
    for (const auto &d : documents) Schedule(d.first, 0);
  else
    Schedule(uri, 0);
}

void Server::DidChange(const Json &params) {
  Document &doc = Open(params);
  const Json &td = params["textDocument"];
  if (td.contains("version") && td["version"].is_number_integer()) doc.version = td["version"].get<int>();
  const Json &changes = Member(params, "contentChanges");
  if (!changes.is_array()) throw RpcError{INVALID_PARAMS, tr("{1} must be an array", "contentChanges")};
  for (const Json &change : changes) {
    std::string text = StringMember(change, "text");
    if (!change.contains("range")) {
      workspace.SetOpen(doc.Key(), &text);
      continue;
    }
    const Json &range = change["range"];
    const Json &s = Member(range, "start"), &e = Member(range, "end");
    const Text *now = workspace.OpenText(doc.Key());
    size_t b = now->Utf8Offset(IntMember(s, "line"), IntMember(s, "character"), units);
    size_t f = now->Utf8Offset(IntMember(e, "line"), IntMember(e, "character"), units);
    if (f < b) std::swap(b, f);
    workspace.Edit(doc.Key(), b, f, text);
  }
  // Every script reads the macro file: all of them are compiled again.
  if (doc.Key() == workspace.macroFile)
    for (const auto &d : documents) Schedule(d.first, options_.debounceMs);
  else
    Schedule(doc.uri, options_.debounceMs);
}

void Server::DidClose(const Json &params) {
  std::string uri = StringMember(Member(params, "textDocument"), "uri");
  auto it = documents.find(uri);
  if (it == documents.end()) return;
  workspace.SetOpen(it->second.Key(), nullptr);
  documents.erase(it);
  due_.erase(uri);
  Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}});
}

void Server::Schedule(const std::string &uri, int delayMs) {
  if (!documents.count(uri)) return;
  due_[uri] = Clock::now() + std::chrono::milliseconds(delayMs);
}

bool Server::RunDue() {
  auto now = Clock::now();
  std::vector<std::string> ready;
  for (const auto &d : due_)
    if (d.second <= now) ready.push_back(d.first);
  for (const std::string &uri : ready) {
    due_.erase(uri);
    auto it = documents.find(uri);
    if (it != documents.end()) Publish(it->second);
  }
  return !ready.empty();
}

// Positions and ranges are built member by member: a brace list copies every
// value it holds, and a change of a large script publishes thousands.
Json Server::Position(const Text &text, int line, int byteColumn) const {
  Json p(Json::value_t::object);
  p["line"] = line;
  p["character"] = text.EditorColumn(line, byteColumn, units);
  return p;
}

Json Server::Range(const Text &text, int line, int column, int length) const {
  if (column < 0) {  // the whole line
    column = 0;
    length = static_cast<int>(text.Cp932Line(line).size());
  }
  Json r(Json::value_t::object);
  r["start"] = Position(text, line, column);
  r["end"] = Position(text, line, column + length);
  return r;
}

int Server::ByteColumnIn(const Text &text, const Json &position, int *line) const {
  *line = IntMember(position, "line");
  return text.ByteColumn(*line, IntMember(position, "character"), units);
}

namespace {
Json Severity(model::Diagnostic::Severity s) {
  return s == model::Diagnostic::Error ? 1 : s == model::Diagnostic::Warning ? 2 : 3;
}

// Runs work(i) for every i in [0, n), spread over a few threads when there
// are enough to pay for starting them: a large script's thousands of
// diagnostics are each made into JSON on their own. The indexes are taken
// in small blocks by whichever thread is free, so that on a busy machine a
// helper the system has not run yet leaves its share to the others instead
// of holding up the answer.
template <typename Work>
void ForEachIndex(size_t n, const Work &work) {
  size_t threads = std::min<size_t>(4, std::max(1u, std::thread::hardware_concurrency()));
  if (n < 1024 || threads < 2) {
    for (size_t i = 0; i < n; ++i) work(i);
    return;
  }
  constexpr size_t BLOCK = 64;
  std::atomic<size_t> next{0};
  std::vector<std::exception_ptr> failed(threads);
  auto run = [&](size_t t) {
    try {
      for (size_t b = next.fetch_add(BLOCK); b < n; b = next.fetch_add(BLOCK))
        for (size_t i = b; i < std::min(n, b + BLOCK); ++i) work(i);
    } catch (...) {
      failed[t] = std::current_exception();
      next = n;  // the others stop at their next block
    }
  };
  std::vector<std::thread> pool;
  try {
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(run, t);
  } catch (const std::system_error &) {
    // Fewer helpers than asked for: the blocks are shared among those there are.
  }
  run(0);
  for (std::thread &t : pool) t.join();
  for (const std::exception_ptr &e : failed)
    if (e) std::rethrow_exception(e);
}
}  // namespace

// All but its related places, which are looked up in the workspace.
Json Server::DiagnosticJson(const model::Diagnostic &d, const Text &text) const {
  std::string message = d.message;
  for (const std::string &n : d.notes) message.append("\n").append(n);
  Json j(Json::value_t::object);
  j["range"] = Range(text, d.pos.line, d.pos.column, d.pos.length);
  j["severity"] = Severity(d.severity);
  j["source"] = "scenac";
  j["message"] = std::move(message);
  if (!d.rule.empty())
    j["code"] = d.rule;
  else if (d.messageId >= 0)
    j["code"] = d.messageId;
  return j;
}

Json Server::Diagnose(Document &doc) {
  Json out = Json::array();
  auto a = workspace.Get(doc.Key());
  if (!a) return out;
  const Text &text = a->text;
  for (const Unconvertible &u : a->faults) {
    int line, column;
    text.Utf8Position(u.offset, units, &line, &column);
    Json range = {{"line", line}, {"character", column}};
    Json end = {{"line", line}, {"character", column + EditorLength(u.character, units)}};
    out.push_back({{"range", {{"start", range}, {"end", end}}},
                   {"severity", 1},
                   {"source", "scenac"},
                   {"message", tr("character \"{1}\" has no Shift_JIS (CP932) form", u.character)}});
  }
  // Which list each goes to and in which text its place is, first; then
  // the JSON of all of them at once.
  struct Shown {
    const model::Diagnostic *d;
    const Text *text;
    bool inMacro;
  };
  std::vector<Shown> shown;
  shown.reserve(a->diagnostics.size());
  for (const model::Diagnostic &d : a->diagnostics) {
    // The closing count and the success notice stand for the whole file;
    // the editor shows the lines themselves.
    if (d.pos.line < 0) continue;
    bool inMacro = !workspace.macroFile.empty() && d.file == workspace.macroFile && d.file != doc.Key();
    const Text *t = inMacro ? workspace.MacroText() : &a->text;
    if (t) shown.push_back({&d, t, inMacro});
  }
  std::vector<Json> made(shown.size());
  ForEachIndex(shown.size(), [&](size_t i) { made[i] = DiagnosticJson(*shown[i].d, *shown[i].text); });
  Json macro = Json::array();
  out.get_ref<Json::array_t &>().reserve(a->faults.size() + shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    Json &j = made[i];
    if (!shown[i].d->related.empty()) {
      Json related = Json::array();
      for (const model::Related &r : shown[i].d->related)
        related.push_back({{"location", Location(r.file, r.pos)}, {"message", r.message}});
      held_.clear();
      j["relatedInformation"] = std::move(related);
    }
    (shown[i].inMacro ? macro : out).push_back(std::move(j));
  }
  if (!workspace.macroFile.empty()) PublishTo(PathToUri(workspace.macroFile), std::move(macro), -1);
  return out;
}

void Server::PublishTo(const std::string &uri, Json diagnostics, int version) {
  Json params = Json::object();
  params["uri"] = uri;
  params["diagnostics"] = std::move(diagnostics);
  if (version >= 0) params["version"] = version;
  Notify("textDocument/publishDiagnostics", std::move(params));
}

void Server::Publish(Document &doc) {
  PublishTo(doc.uri, Diagnose(doc), doc.version);
  // Scripts that use the flags this one registers, link to its labels or
  // have labels it links to are checked again.
  auto a = workspace.Get(doc.Key());
  std::vector<std::string> shared = a ? Workspace::Shared(*a) : std::vector<std::string>();
  if (shared == doc.shared) return;
  doc.shared = std::move(shared);
  for (auto &d : documents)
    if (d.first != doc.uri) {
      workspace.Forget(d.second.Key());
      Schedule(d.first, options_.debounceMs);
    }
}

int Server::Run() {
  MessageReader reader;
  char chunk[65536];
  while (Alive()) {
    Json message;
    std::string why;
    MessageReader::Status status = reader.Next(&message, &why);
    if (status == MessageReader::MESSAGE) {
      Handle(message);
      continue;
    }
    if (status == MessageReader::BAD_JSON || status == MessageReader::BAD_HEADER) {
      ReplyError(Json(), PARSE_ERROR, why);
      continue;
    }
    if (status == MessageReader::FATAL) {
      fprintf(stderr, "%s\n", tr("scenac lsp: {1}; the stream cannot be read on", why).c_str());
      return 1;
    }
    // Input already waiting is read before any compile, so that a burst of
    // changes is compiled once, after its last change.
    struct pollfd p = {in_, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r == 0) {
      if (RunDue()) continue;
      // Nothing is asked of us now: the time to let go of what the last
      // changes replaced and the messages sent. In the wait before a due
      // compile it costs nothing while it is shorter than the wait. It is
      // done on this thread: another thread freeing megabytes held the
      // allocator's lock while the next request wanted it.
      workspace.TakeReplaced().clear();
      spent_.clear();
      int timeout = -1;
      if (!due_.empty()) {
        auto next = due_.begin()->second;
        for (const auto &d : due_) next = std::min(next, d.second);
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        timeout = static_cast<int>(std::max<long long>(0, wait) + 1);
      }
      r = poll(&p, 1, timeout);
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return 1;
    if (r == 0) continue;
    ssize_t n = read(in_, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // the client has gone
    reader.Feed(chunk, static_cast<size_t>(n));
  }
  return exited_ ? ExitStatus() : 1;
}

int Serve(int in, int out, const ServerOptions &options) {
  signal(SIGPIPE, SIG_IGN);  // a vanished client shows as a failed write
#ifdef F_SETPIPE_SZ
  // The diagnostics of a large script are hundreds of kilobytes: through the
  // default 64 KiB pipe they go in pieces, each waiting for the client to
  // be scheduled and read. Where the system allows, they go in one.
  struct stat st;
  if (fstat(out, &st) == 0 && S_ISFIFO(st.st_mode)) fcntl(out, F_SETPIPE_SZ, 1 << 20);
#endif
  Server server(in, out, options);
  return server.Run();
}

CLI::App *AddCommand(CLI::App &app, ServerOptions *options) {
  CLI::App *lsp =
      app.add_subcommand("lsp", tr("Run the language server for editors (LSP over standard input/output)"));
  lsp->add_flag("--stdio")->description(
      tr("Talk over standard input and output (the only transport; accepted for editors that pass it)"));
  lsp->add_option("--debounce", options->debounceMs,
                  tr("Milliseconds a change waits for the next one before it is compiled"))
      ->check(CLI::Range(0, 10000))
      ->capture_default_str();
  return lsp;
}

int Run(const ServerOptions &options) { return Serve(0, 1, options); }

}  // namespace lsp
