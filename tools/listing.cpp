/*
 * Turns compiled scenario code into text lines, JSON, a pass or fail verdict, or a map of jump
 * targets. PrintListing, VerifyCode and CollectJumpTargets all start with Walk, which refills
 * g_walked, and then read the records from there rather than formatting inside the callback. A
 * fault therefore does not lose what came before it: the records already collected are still
 * printed, counted or searched. Field values are read through Disasm_FieldValue, while names and
 * types come from the opcode table entry that each record points to.
 */
#include "listing.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/disasm.h"
#include "encoding.h"
#include "i18n.h"

namespace tool {
namespace {
// Copies of the records from the latest walk, in walk order. This is one buffer for the whole
// file, so a second Walk discards the first one's records, and two threads must not walk at once.
std::vector<DisasmRecord> g_walked;

void Collect(void *, const DisasmRecord *r) { g_walked.push_back(*r); }

// The walk's faults in the catalog; English keeps the walk's own words.
const char *FaultWords(DisasmFault fault) {
  switch (fault) {
    case DF_NONE: break;
    case DF_TRUNCATED_HEADER: return N_("truncated record header");
    case DF_UNKNOWN_OPCODE: return N_("unknown opcode");
    case DF_BAD_SIZE: return N_("size does not match the opcode");
    case DF_RECORD_PAST_END: return N_("record runs past the end of the code");
    case DF_STRING_PAST_END: return N_("string runs past the end of the code");
    case DF_STRING_NOT_TERMINATED: return N_("string is not NUL-terminated at its length");
    case DF_BAD_JUMP_TARGET: return N_("jump target is not a record start");
    case DF_DEAD_FLAG: return N_("flag address is not a live flag");
  }
  return "";
}

// Walks the code; the records read before any fault are in g_walked.
bool Walk(const uint8_t *code, int32_t size, std::string *error) {
  g_walked.clear();
  DisasmFailure failure{DF_NONE, 0};
  bool ok = Disasm_Walk(code, size, Collect, nullptr, nullptr, 0, nullptr, nullptr, &failure);
  if (!ok) *error = FaultText(failure);
  return ok;
}

std::string FieldName(const OpField &f) { return std::string(f.name, static_cast<size_t>(f.nameLength)); }
std::string StringName(const OpString &s) { return std::string(s.name, static_cast<size_t>(s.nameLength)); }

// One record a line: a string is quoted with its control bytes escaped.
std::string Quote(const std::string &utf8) {
  // Bytes from 0x80 up pass through unchanged, so multi-byte UTF-8 characters stay whole. Control
  // bytes without a short escape become hex: byte 0x01 is written as \x01.
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '"' || c == '\\')
      out += '\\', out += static_cast<char>(c);
    else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Several labels may share one position, hence the range lookup and the comma-joined result. A
// null map or an unnamed position gives an empty string, which TextLine takes as a sign to leave
// out the angle brackets.
std::string Names(const LabelMap *labels, uint32_t at) {
  std::string names;
  if (!labels) return names;
  auto range = labels->equal_range(at);
  for (auto it = range.first; it != range.second; ++it) names += (names.empty() ? "" : ",") + it->second;
  return names;
}

std::string TextLine(const DisasmRecord &r, const LabelMap *labels) {
  char head[64];
  snprintf(head, sizeof head, "%06X  %-14s", static_cast<unsigned>(r.offset), r.info->name);
  std::string line = head;
  // The size is shown only when it differs from the table's size for this opcode, so ordinary
  // records stay short.
  if (r.size != r.info->size) line += " size=" + std::to_string(r.size);
  for (int i = 0; i < r.info->fieldCount; ++i) {
    const OpField &f = r.info->fields[i];
    int64_t v = Disasm_FieldValue(&r, i);
    char value[64];
    // A position is printed in the same six-digit hex as the offset column, so a target can be
    // searched for in the listing. Position 0x1A0 with labels a and b becomes @0001A0<a,b>.
    if (f.type == FT_POS) {
      snprintf(value, sizeof value, "@%06X", static_cast<unsigned>(v));
      std::string names = Names(labels, static_cast<uint32_t>(v));
      line += " " + FieldName(f) + "=" + value + (names.empty() ? "" : "<" + names + ">");
      continue;
    }
    if (f.type == FT_CELL || f.type == FT_FNAME || f.type == FT_RGB)
      snprintf(value, sizeof value, "0x%08X", static_cast<unsigned>(v));
    else
      snprintf(value, sizeof value, "%lld", static_cast<long long>(v));
    line += " " + FieldName(f) + "=" + value;
  }
  for (int i = 0; i < r.info->stringCount; ++i) {
    std::string name = StringName(r.info->strings[i]);
    line += " " + name + "=" + (r.strings[i] ? Quote(Cp932ToUtf8(r.strings[i])) : std::string("(none)"));
  }
  // The opcode name is padded to 14 columns, so a record with neither fields nor strings would
  // otherwise end in spaces.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

nlohmann::ordered_json JsonRecord(const DisasmRecord &r, const LabelMap *labels) {
  nlohmann::ordered_json j = {{"offset", r.offset},
                              {"opcode", r.info->code},
                              {"name", r.info->name},
                              {"size", r.size},
                              {"next", r.next}};
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  nlohmann::ordered_json targets = nlohmann::ordered_json::object();
  for (int i = 0; i < r.info->fieldCount; ++i) {
    const OpField &f = r.info->fields[i];
    int64_t v = Disasm_FieldValue(&r, i);
    fields[FieldName(f)] = v;
    // Label names go into a separate object keyed by field name, so the values under "fields" stay
    // plain numbers. The "labels" key is left out when no target has a name.
    if (f.type == FT_POS && labels) {
      nlohmann::ordered_json names = nlohmann::ordered_json::array();
      auto range = labels->equal_range(static_cast<uint32_t>(v));
      for (auto it = range.first; it != range.second; ++it) names.push_back(it->second);
      if (!names.empty()) targets[FieldName(f)] = names;
    }
  }
  nlohmann::ordered_json strings = nlohmann::ordered_json::object();
  // A string the record lacks becomes JSON null, which keeps it distinct from an empty string; the
  // text listing writes (none) for the same case.
  for (int i = 0; i < r.info->stringCount; ++i)
    strings[StringName(r.info->strings[i])] =
        r.strings[i] ? nlohmann::ordered_json(Cp932ToUtf8(r.strings[i])) : nlohmann::ordered_json(nullptr);
  j["fields"] = fields;
  j["strings"] = strings;
  if (!targets.empty()) j["labels"] = targets;
  return j;
}
}  // namespace

bool PrintListing(const std::string &file, const uint8_t *code, int32_t size, bool json,
                  const LabelMap *labels) {
  std::string error;
  // The result is held until the records are printed. The fault then goes to stderr, so JSON on
  // stdout is still a closed array when the code is broken.
  bool ok = Walk(code, size, &error);
  if (json) {
    // A JSON array with one record a line; replace keeps the output valid
    // JSON whatever bytes the strings hold.
    fputs("[", stdout);
    for (size_t i = 0; i < g_walked.size(); ++i)
      printf("%s\n%s", i ? "," : "",
             JsonRecord(g_walked[i], labels)
                 .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                 .c_str());
    puts("\n]");
  } else {
    for (const DisasmRecord &r : g_walked) puts(TextLine(r, labels).c_str());
  }
  if (!ok) fprintf(stderr, "%s\n", tr("{1}: error: {2}", file, error).c_str());
  return ok;
}

std::string FaultText(const DisasmFailure &failure) {
  return tr("offset {1}: {2}", failure.offset, tr(FaultWords(failure.fault)));
}

// The record count is set on failure too, where it is the number of records read before the fault.
bool VerifyCode(const uint8_t *code, int32_t size, std::string *error, int *records) {
  bool ok = Walk(code, size, error);
  *records = static_cast<int>(g_walked.size());
  return ok;
}

// Each entry maps a target position to the offset of the record that jumps there, so a target used
// by three jumps has three entries. The walk's error is dropped: on faulty code the map holds only
// the jumps found before the fault. Existing entries in the map are kept.
void CollectJumpTargets(const uint8_t *code, int32_t size, std::multimap<uint32_t, int> *targets) {
  std::string error;
  Walk(code, size, &error);
  for (const DisasmRecord &r : g_walked) {
    int op = r.info->code;
    if (op != OP_GOTO && op != OP_JUMP && op != OP_CJUMP) continue;
    for (int i = 0; i < r.info->fieldCount; ++i)
      if (r.info->fields[i].type == FT_POS)
        targets->emplace(static_cast<uint32_t>(Disasm_FieldValue(&r, i)), r.offset);
  }
}

}  // namespace tool
