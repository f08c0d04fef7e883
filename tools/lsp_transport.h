// The language server's wire: JSON-RPC messages framed by a Content-Length
// header, read from whatever bytes arrive and written back the same way.
#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace lsp {

using Json = nlohmann::json;

// JSON-RPC and protocol error codes.
enum ErrorCode {
  PARSE_ERROR = -32700,
  INVALID_REQUEST = -32600,
  METHOD_NOT_FOUND = -32601,
  INVALID_PARAMS = -32602,
  INTERNAL_ERROR = -32603,
  SERVER_NOT_INITIALIZED = -32002,
  REQUEST_FAILED = -32803,
};

// Splits a byte stream into messages. Bytes go in with Feed in pieces of any
// size; Next takes out one message at a time.
class MessageReader {
 public:
  enum Status {
    MESSAGE,     // *out holds a parsed JSON value
    NEED_MORE,   // no whole message yet
    BAD_HEADER,  // a header block without a usable Content-Length: skipped
    BAD_JSON,    // a framed body that is not JSON: skipped
    FATAL,       // the stream cannot be resynchronised (header or body too large)
  };
  // A body larger than this is refused: no editor sends a 256 MiB message.
  static constexpr size_t MAX_BODY = size_t(256) << 20;
  static constexpr size_t MAX_HEADER = size_t(64) << 10;

  void Feed(const char *data, size_t size);
  Status Next(Json *out, std::string *why);
  size_t Buffered() const { return buffer_.size() - start_; }

 private:
  bool ParseHeader(size_t end, size_t *length, std::string *why);
  void Compact();
  std::string buffer_;
  size_t start_ = 0;  // first byte not yet taken
};

// The framed form of a message, ready to write.
std::string Frame(const Json &message);
// The same, serialised once straight into *out, whose room is kept from one
// message to the next: a large script's diagnostics are hundreds of
// kilobytes, and growing a fresh string for them, then copying it behind
// its header, cost more than writing them. The framed message is *out from
// the offset returned to its end.
size_t FrameInto(const Json &message, std::string *out);
// Serialises without ever throwing: bytes that are not UTF-8 become U+FFFD.
std::string Dump(const Json &value);

}  // namespace lsp
