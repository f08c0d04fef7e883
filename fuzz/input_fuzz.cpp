// The tool's input checks over arbitrary bytes (the first byte picks the
// requested encoding). A file that passes must become exactly the text the
// library is to read: Shift_JIS unchanged, UTF-8 converted without loss of
// lines, no NUL, control byte, lone carriage return or broken character
// left. A file that fails must get placed, readable faults in file order.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/cp932.h"
#include "tools/input.h"

namespace {
using tool::Encoding;

size_t Count(const std::string &s, char c) {
  size_t n = 0;
  for (char x : s) n += x == c;
  return n;
}

bool ValidUtf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = tool::Utf8SequenceLength(s, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

void CheckText(const std::string &bytes, const tool::InputText &in) {
  const std::string &t = in.text;
  for (size_t i = 0; i < t.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') Fuzz_Fail("a control byte passed the checks");
    if (c == '\r' && (i + 1 == t.size() || t[i + 1] != '\n')) Fuzz_Fail("a lone carriage return passed");
    if (tool::Cp932CharLength(t, i) == 2) ++i;
    else if (Cp932_IsLead(c)) Fuzz_Fail("a lead byte without its second byte passed");
  }
  if (*in.form) return;  // converted from UTF-16: the bytes are not the text's
  if (in.encoding == Encoding::SJIS && t != bytes) Fuzz_Fail("Shift_JIS text was changed");
  if (in.encoding == Encoding::UTF8) {
    if (Count(t, '\n') != Count(bytes, '\n')) Fuzz_Fail("the conversion changed the number of lines");
    if (tool::ToCp932(tool::Cp932ToUtf8(t)) != t) Fuzz_Fail("the converted text does not read back alike");
  }
}

void CheckFaults(const tool::InputText &in) {
  if (in.faults.size() > tool::kMaxInputFaults) Fuzz_Fail("more faults listed than the limit");
  int line = 1, column = 0;
  for (const tool::InputFault &f : in.faults) {
    if (f.line < 1 || f.column < 1) Fuzz_Fail("a fault without its place");
    if (f.line < line || (f.line == line && f.column < column)) Fuzz_Fail("faults out of file order");
    line = f.line;
    column = f.column;
    if (f.message.empty() || !ValidUtf8(f.message)) Fuzz_Fail("a fault message that is not UTF-8 text");
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  static const Encoding kinds[] = {Encoding::AUTO, Encoding::SJIS, Encoding::UTF8};
  std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
  tool::InputText in = tool::CheckInput(bytes, kinds[data[0] % 3]);
  if (in.ok()) {
    if (in.moreFaults) Fuzz_Fail("faults counted but none listed");
    std::string body = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    CheckText(body, in);
  } else {
    CheckFaults(in);
  }
  return 0;
}
