/*
 * Carries flag tables between saved bytes, FlagRecord lists and JSON text. One way,
 * ReadFlagRecords checks the bytes and fills records, which FlagsToJson prints; the other way,
 * FlagsFromJson turns JSON into records and SaveFlags has the library write them out. Names stay
 * CP932 bytes in the records and become UTF-8 only in JSON, through EscapeFlagName; Unescape
 * reverses it, so a change to the escapes must be made in both.
 */
#include "flagjson.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "encoding.h"
#include "json_reason.h"
#include "scenac.h"

namespace tool {
namespace {
using Json = nlohmann::ordered_json;

const char EMPTY_NAME[] = "\\e";

bool IsGlobalName(const std::string &n) { return n.size() >= 2 && n[0] == 'g' && n[1] == '_'; }

// A character that stands as itself: it reads back to the same bytes and
// is neither a control byte nor one of the bytes the escapes need.
bool ShowsAsText(const std::string &bytes, std::string *utf8) {
  unsigned char c = static_cast<unsigned char>(bytes[0]);
  // Only a single byte is tested here, since a two-byte character may contain one of these values:
  // 0x83 0x5C is one katakana letter, not a backslash.
  if (bytes.size() == 1 && (c <= 0x20 || c == '=' || c == '\\' || c == '"' || c == 0x7F)) return false;
  *utf8 = Cp932ToUtf8(bytes);
  // A backslash in the converted text would be taken by Unescape for the start of an escape, and
  // bytes that convert back differently would change the name on the way through JSON.
  return utf8->find('\\') == std::string::npos && ToCp932(*utf8) == bytes;
}

// The replace handler keeps dump() from throwing when a message quotes text that is not valid
// UTF-8.
std::string Quoted(const std::string &key) { return Json(key).dump(-1, ' ', false, Json::error_handler_t::replace); }

// The bytes a JSON key stands for; false with the fault.
bool Unescape(const std::string &key, std::string *out, std::string *fault) {
  out->clear();
  if (key == EMPTY_NAME) return true;
  if (key.empty()) return *fault = tr("the name is empty (the empty name is written \"\\\\e\" in JSON)"), false;
  std::string text;
  // Plain text is gathered into a run because key is walked byte by byte and a UTF-8 character
  // must be whole before it can be converted.
  auto flush = [&]() {
    if (text.empty()) return true;
    std::string sjis = ToCp932(text);
    if (sjis.empty()) {
      // An empty result says only that the run failed, so it is tried again one character at a
      // time to name the culprit.
      for (size_t i = 0; i < text.size();) {
        size_t n = Utf8SequenceLength(text, i);
        if (ToCp932(text.substr(i, n)).empty())
          return *fault = tr("the character \"{1}\" has no Shift_JIS (CP932) form", text.substr(i, n)), false;
        i += n;
      }
    }
    *out += sjis;
    text.clear();
    return true;
  };
  for (size_t i = 0; i < key.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(key[i]);
    if (c == '\\') {
      bool hex = i + 3 < key.size() && key[i + 1] == 'x' && isxdigit(static_cast<unsigned char>(key[i + 2])) &&
                 isxdigit(static_cast<unsigned char>(key[i + 3]));
      if (!hex)
        return *fault = tr("a backslash begins \\xNN (one byte) or stands in \\e (the empty name); a backslash itself "
                           "is \\x5C"),
               false;
      // The text before the escape goes out first to keep the bytes in order. For a\x20b, "a" is
      // flushed, 0x20 is added, and i moves from 1 to 5, where "b" starts the next run.
      if (!flush()) return false;
      char byte = static_cast<char>(strtol(key.substr(i + 2, 2).c_str(), nullptr, 16));
      // SaveFlags hands names over as C strings, which a NUL would cut short.
      if (byte == '\0') return *fault = tr("a name cannot hold a NUL byte"), false;
      *out += byte;
      i += 3;
      continue;
    }
    if (c < 0x20 || c == 0x7F) return *fault = tr("the name holds a control character"), false;
    if (c == ' ') return *fault = tr("the name holds a space (written \"\\\\x20\" in JSON if it really does)"), false;
    if (c == '=') return *fault = tr("the name holds \"=\" (written \"\\\\x3D\" in JSON if it really does)"), false;
    text += key[i];
  }
  return flush();
}

// Line and column (in characters) of a byte offset of UTF-8 text.
std::string Place(const std::string &text, size_t at) {
  // Both count from 1: in "{\n x", offset 3 is 2:2.
  int line = 1, column = 1;
  for (size_t i = 0; i < at && i < text.size();) {
    if (text[i] == '\n') {
      ++line, column = 1, ++i;
      continue;
    }
    size_t n = Utf8SequenceLength(text, i);
    // A length of 0 still moves on one byte, so the loop ends.
    i += n ? n : 1;
    ++column;
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

std::string OutOfRange(const Json &v) {
  return tr("its value {1} is out of range (flags are 32 bits, signed)", v.dump());
}

// The value of an entry as 32 bits; false with the fault.
bool Value(const Json &v, int32_t *out, std::string *fault) {
  double d = 0;
  bool integral = false;
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > INT32_MAX) return *fault = OutOfRange(v), false;
    *out = static_cast<int32_t>(u);
    return true;
  }
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if (i < INT32_MIN || i > INT32_MAX) return *fault = OutOfRange(v), false;
    *out = static_cast<int32_t>(i);
    return true;
  }
  if (v.is_number_float()) {
    // No float is ever stored; the rest only picks the message. 1e10 is whole but too large, so it
    // is reported as out of range, as is an integer too long for 64 bits, which the parser
    // delivers as a float.
    d = v.get<double>();
    integral = std::isfinite(d) && d == std::floor(d);
  }
  if (integral && (d < INT32_MIN || d > INT32_MAX))
    return *fault = OutOfRange(v), false;
  return *fault = tr("its value {1} is not an integer", v.dump()), false;
}

std::string ReadBack(int fd) {
  std::string bytes;
  // The save leaves the file offset behind the bytes it wrote, so reading must start over from 0.
  lseek(fd, 0, SEEK_SET);
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
  return bytes;
}
}  // namespace

bool ReadFlagRecords(const std::string &bytes, std::vector<FlagRecord> *out, std::string *error) {
  SaveReader r(bytes);
  int32_t count = 0;
  std::set<std::string> seen;
  bool ok = r.Int(&count);
  for (int32_t i = 0; ok && i < count; ++i) {
    FlagRecord f;
    size_t at = r.at();
    ok = r.Name(FLAG_NAME_MAX, &f.name) && r.Int(&f.value);
    // The reader accepts repeated names, so the repeat is caught here and reported at the offset
    // where its record starts. Records read before a fault remain in *out.
    if (ok && !seen.insert(f.name).second) {
      *error = tr("offset {1}: the name {2} comes a second time", at, Quoted(EscapeFlagName(f.name)));
      return false;
    }
    if (ok) out->push_back(f);
  }
  ok = ok && r.AtEnd();
  *error = r.error();
  return ok;
}

std::string EscapeFlagName(const std::string &cp932) {
  // Without this the empty name would become an empty key, which Unescape refuses.
  if (cp932.empty()) return EMPTY_NAME;
  std::string out, utf8;
  for (size_t i = 0; i < cp932.size();) {
    size_t n = Cp932CharLength(cp932, i);
    std::string bytes = cp932.substr(i, n);
    if (ShowsAsText(bytes, &utf8))
      out += utf8;
    else
      for (char b : bytes) out += HexByte(static_cast<unsigned char>(b));
    i += n;
  }
  return out;
}

bool IsPlainFlagName(const std::string &cp932) {
  return EscapeFlagName(cp932).find('\\') == std::string::npos;
}

std::string FlagsToJson(const std::vector<FlagRecord> &records) {
  Json j = Json::object();
  // ordered_json keeps keys in the order they were added. A repeated name would overwrite the
  // earlier value.
  for (const FlagRecord &f : records) j[EscapeFlagName(f.name)] = f.value;
  return j.dump(1, ' ', false);
}

bool FlagsFromJson(const std::string &json, bool global, std::vector<FlagRecord> *out,
                   std::vector<std::string> *faults) {
  std::vector<std::string> keys;  // as written, duplicates included
  Json j;
  try {
    j = Json::parse(json, [&](int depth, Json::parse_event_t event, Json &parsed) {
      // The parsed object keeps one entry per key, so repeats can only be seen while parsing.
      // Depth 1 limits this to the outermost object's keys.
      if (event == Json::parse_event_t::key && depth == 1) keys.push_back(parsed.get<std::string>());
      return true;
    });
  } catch (const Json::parse_error &e) {
    // The parser counts bytes from 1 and Place from 0.
    faults->push_back(tr("{1}: error: invalid JSON: {2}", Place(json, e.byte ? e.byte - 1 : 0), JsonParseReason(e)));
    return false;
  }
  if (!j.is_object()) {
    faults->push_back(tr("error: expected a JSON object of flag names and values"));
    return false;
  }
  std::map<std::string, std::string> first;  // name bytes -> the key that gave them
  for (const std::string &key : keys) {
    std::string name, fault;
    int32_t value = 0;
    // The chain stops at the first fault of an entry, and an empty fault at its end means the
    // entry is good. The loop goes on, so one run reports the faults of all entries.
    if (!Unescape(key, &name, &fault)) {
    } else if (!first.emplace(name, key).second) {
      // Two spellings can give one name, such as A and \x41; the message then quotes the earlier
      // one.
      fault = first[name] == key ? tr("the name comes twice") : tr("the name comes twice (also as {1})", Quoted(first[name]));
    } else if (name.size() >= FLAG_NAME_MAX) {
      // The limit of 256 includes the closing NUL.
      fault = tr("the name is {1} bytes in Shift_JIS; a flag file holds at most 255", name.size());
    } else if (IsGlobalName(name) != global) {
      fault = global ? tr("a global flag file (--global) holds only names beginning with g_")
                     : tr("names beginning with g_ belong in the global flag file (--global)");
    } else if (!Value(j[key], &value, &fault)) {
    }
    if (!fault.empty())
      faults->push_back(tr("error: flag {1}: {2}", Quoted(key), fault));
    else
      out->push_back({name, value});
  }
  // Faults already in the list also make this false, and *out may hold the good entries even then.
  return faults->empty();
}

std::string SaveFlags(const std::vector<FlagRecord> &records, bool global) {
  // The records pass through the library's own flag table, which is set up here and released at
  // the end. If no temporary file can be had, the result is empty.
  Flag_Init();
  for (const FlagRecord &f : records) {
    Flag_Add(f.name.c_str());
    Flag_SetVal(f.name.c_str(), f.value);
  }
  std::string bytes;
  if (global) {
    int fd = memfd_create("flags", MFD_CLOEXEC);
    FILE *spare = fd < 0 ? tmpfile() : nullptr;
    if (spare) fd = fileno(spare);
    if (fd >= 0) {
      Flag_GlobalSave(fd);
      bytes = ReadBack(fd);
    }
    // When the descriptor came from spare, fclose closes it too, so it must not be closed a second
    // time.
    if (spare)
      fclose(spare);
    else if (fd >= 0)
      close(fd);
  } else {
    // A stream the library writes through, read back (memory streams are
    // not on every system).
    if (FILE *f = tmpfile()) {
      Flag_Save(f);
      // Reading goes through the descriptor, past the stream's buffer, so the buffer has to be
      // flushed first.
      if (fflush(f) == 0) bytes = ReadBack(fileno(f));
      fclose(f);
    }
  }
  Flag_Release();
  return bytes;
}

}  // namespace tool
