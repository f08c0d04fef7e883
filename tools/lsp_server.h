// The language server's state and message handling, shared by the files
// that implement its requests.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lsp.h"
#include "lsp_text.h"
#include "lsp_transport.h"
#include "lsp_workspace.h"

namespace lsp {

// A request that cannot be answered: becomes the response's error.
struct RpcError {
  int code;
  std::string message;
};

// Members of a request's params; a missing or mistyped one is INVALID_PARAMS.
const Json &Member(const Json &object, const char *name);
std::string StringMember(const Json &object, const char *name);
int IntMember(const Json &object, const char *name);

std::string UriToPath(const std::string &uri);  // empty when not a file: URI
std::string PathToUri(const std::string &path);

// A script the editor has open: its unsaved text is what counts.
struct Document {
  std::string uri, path;
  int version = 0;
  std::vector<std::string> shared;  // what other scripts read of its last compile (Workspace::Shared)
  // The name the workspace and the library know it by.
  const std::string &Key() const { return path.empty() ? uri : path; }
};

class Server {
 public:
  Server(int in, int out, const ServerOptions &options);
  int Run();

  // One whole message from the client.
  void Handle(const Json &message);
  // Compiles the documents whose wait is over; false when none was due.
  bool RunDue();
  // Whether the client may still be talked to.
  bool Alive() const { return alive_ && !exited_; }
  int ExitStatus() const { return shutdown_ ? 0 : 1; }

  Units units = Units::UTF16;
  std::map<std::string, Document> documents;
  Workspace workspace;

  Document &Open(const Json &params);  // the document a request names, or RpcError
  Json Range(const Text &text, int line, int column, int length) const;
  Json Position(const Text &text, int line, int byteColumn) const;
  // Byte column in the code page 932 line of a request's position.
  int ByteColumnIn(const Text &text, const Json &position, int *line) const;

 private:
  using Handler = std::function<Json(const Json &params)>;
  void Request(const Json &id, const std::string &method, const Json &params);
  void Notification(const std::string &method, const Json &params);
  void Send(const Json &message);
  void Reply(const Json &id, const Json &result);
  void ReplyError(const Json &id, int code, const std::string &message);
  void Notify(const std::string &method, Json params);

  Json Initialize(const Json &params);
  void Configure(const Json &params);
  void RegisterFeatures();
  std::shared_ptr<const Analysis> Fresh(Document &doc);
  const Text *TextOf(const std::string &path);
  Json Location(const std::string &path, const model::Pos &pos);
  Symbol SymbolAt(const Json &params, Document **doc, std::shared_ptr<const Analysis> *a);
  Json Rename(const Json &params);
  Json Complete(const Json &params);
  std::string LinePrefix(Document &doc, const Json &position);
  void PublishTo(const std::string &uri, Json diagnostics, int version);

  void DidOpen(const Json &params);
  void DidChange(const Json &params);
  void DidClose(const Json &params);
  void Schedule(const std::string &uri, int delayMs);
  void Publish(Document &doc);
  Json Diagnose(Document &doc);
  Json DiagnosticJson(const model::Diagnostic &d, const Text &text) const;

  int in_, out_;
  ServerOptions options_;
  bool initialized_ = false, shutdown_ = false, exited_ = false, alive_ = true;
  std::map<std::string, Handler> requests_;
  std::map<std::string, std::chrono::steady_clock::time_point> due_;
  std::vector<std::shared_ptr<const Analysis>> held_;  // keeps texts alive while a reply is built
  std::vector<Json> spent_;  // messages sent, freed when the server is idle
  std::string wire_;         // the framed message being written, its room kept for the next
};

}  // namespace lsp
