#include "lsp_transport.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "i18n.h"

namespace lsp {
namespace {
bool EqualNoCase(const std::string &a, const char *b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string Trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Content-Length as a plain decimal; anything else is not a length.
bool ParseLength(const std::string &text, size_t *out) {
  if (text.empty() || text.size() > 12) return false;
  size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  *out = n;
  return true;
}

// End of the header block at or after from: the index just past the blank
// line, or npos. A bare line feed is taken as a line end too.
size_t HeaderEnd(const std::string &b, size_t from) {
  for (size_t i = b.find('\n', from); i != std::string::npos; i = b.find('\n', i + 1)) {
    size_t next = i + 1;
    if (next < b.size() && b[next] == '\n') return next + 1;
    if (next + 1 < b.size() && b[next] == '\r' && b[next + 1] == '\n') return next + 2;
  }
  return std::string::npos;
}
}  // namespace

void MessageReader::Feed(const char *data, size_t size) {
  if (size) buffer_.append(data, size);
}

void MessageReader::Compact() {
  if (start_ > (size_t(1) << 16) && start_ * 2 > buffer_.size()) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
}

bool MessageReader::ParseHeader(size_t end, size_t *length, std::string *why) {
  bool found = false;
  size_t pos = start_;
  while (pos < end) {
    size_t eol = buffer_.find('\n', pos);
    if (eol == std::string::npos || eol >= end) eol = end;
    std::string line = buffer_.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      *why = tr("header line without a colon");
      return false;
    }
    if (!EqualNoCase(Trim(line.substr(0, colon)), "content-length")) continue;  // Content-Type and others
    if (!ParseLength(Trim(line.substr(colon + 1)), length)) {
      *why = tr("Content-Length is not a number");
      return false;
    }
    found = true;
  }
  if (!found) *why = tr("no Content-Length header");
  return found;
}

MessageReader::Status MessageReader::Next(Json *out, std::string *why) {
  // Blank lines between messages are tolerated.
  while (start_ < buffer_.size() && (buffer_[start_] == '\r' || buffer_[start_] == '\n')) ++start_;
  size_t end = HeaderEnd(buffer_, start_);
  if (end == std::string::npos) {
    if (Buffered() > MAX_HEADER) {
      *why = tr("header block too long");
      return FATAL;
    }
    return NEED_MORE;
  }
  if (end - start_ > MAX_HEADER) {
    *why = tr("header block too long");
    return FATAL;
  }
  size_t length = 0;
  if (!ParseHeader(end, &length, why)) {
    start_ = end;
    Compact();
    return BAD_HEADER;
  }
  if (length > MAX_BODY) {
    *why = tr("message body too large");
    return FATAL;
  }
  if (buffer_.size() - end < length) return NEED_MORE;
  const char *body = buffer_.data() + end;
  start_ = end + length;
  *out = Json::parse(body, body + length, nullptr, false);
  Compact();
  if (out->is_discarded()) {
    *why = tr("body is not JSON");
    return BAD_JSON;
  }
  return MESSAGE;
}

std::string Dump(const Json &value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

namespace {
// Writes into a string already as long as its capacity, growing it only when
// full: the serialiser hands over a character or a few at a time, and
// appending each to the string was a call into the library apiece.
class BufferWriter : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit BufferWriter(std::string *out) : out_(out), used_(out->size()) {
    out_->resize(std::max(out_->capacity(), used_ + 4096));
  }
  void write_character(char c) override {
    if (used_ == out_->size()) Grow(1);
    (*out_)[used_++] = c;
  }
  void write_characters(const char *s, size_t n) override {
    if (out_->size() - used_ < n) Grow(n);
    memcpy(&(*out_)[used_], s, n);
    used_ += n;
  }
  // Cuts the string to what was written.
  void Finish() { out_->resize(used_); }

 private:
  void Grow(size_t n) { out_->resize(std::max(2 * out_->size(), used_ + n)); }
  std::string *out_;
  size_t used_;
};
}  // namespace

size_t FrameInto(const Json &message, std::string *out) {
  // The header's length is known only once the body is written: room for
  // the longest one goes first, and the header ends where the body begins.
  static constexpr size_t ROOM = sizeof "Content-Length: 18446744073709551615\r\n\r\n" - 1;
  out->assign(ROOM, ' ');
  auto writer = std::make_shared<BufferWriter>(out);
  nlohmann::detail::serializer<Json> serializer(writer, ' ', Json::error_handler_t::replace);
  serializer.dump(message, false, false, 0);
  writer->Finish();
  std::string header = "Content-Length: " + std::to_string(out->size() - ROOM) + "\r\n\r\n";
  size_t at = ROOM - header.size();
  out->replace(at, header.size(), header);
  return at;
}

std::string Frame(const Json &message) {
  std::string out;
  size_t at = FrameInto(message, &out);
  return out.erase(0, at);
}

}  // namespace lsp
