// Pieces of the model library that its own files share.
#pragma once
#include <string>
#include <vector>

#include "core/report.h"
#include "model.h"
#include "platform/cp932.h"

namespace model {

// CP932 -> UTF-8; a byte that is no CP932 character is shown as \xNN.
std::string Utf8(const std::string &cp932);
// Calls visit with each character code of a CP932 name, case-folded as the
// library compares names (a two-byte character as lead << 8 | trail).
template <typename Visit>
void ForEachFoldedCharacter(const std::string &raw, Visit visit) {
  for (size_t i = 0; i < raw.size();) {
    size_t n = Cp932_CharLen(raw.c_str() + i);
    if (n == 0) break;
    unsigned code = n == 2
                        ? (static_cast<unsigned char>(raw[i]) << 8 | static_cast<unsigned char>(raw[i + 1]))
                        : static_cast<unsigned char>(raw[i]);
    visit(Cp932_FoldChar(code));
    i += n;
  }
}
std::vector<unsigned> FoldedCharacters(const std::string &raw);
// The same of a C string; null gives "".
std::string Utf8(const char *cp932);

// What the library reports during one compile, turned into the result's
// diagnostics and index.
class Listener : public CompileListener {
 public:
  Listener(const CompileInput &in, CompileResult *out) : in_(in), out_(out), strings_(out->index.strings.get()) {}
  // The reports the index keeps anything of; the library skips the rest.
  uint32_t Wants() const override;
  void Diagnostic(const DiagnosticRecord &) override;
  void LabelDefined(const char *name, ReportSpan at, int32_t codeOffset) override;
  void LabelReferenced(const LabelRefReport &) override;
  void ScriptReferenced(const ScriptRefReport &r) override;
  void MacroDefined(const char *name, const char *body, ReportSpan nameAt) override;
  void MacroUsed(const char *name, ReportSpan at, const char *expansion) override;
  void FlagUsed(const char *name, ReportSpan at, ::FlagAccess access) override;
  void TextLine(const TextReport &) override;
  void AssetNamed(::AssetKind kind, const char *name, ReportSpan at) override;
  void PageEnded(int32_t line, int32_t readMark) override;
  void TokenSeen(SeenKind kind, ReportSpan at) override;
  void CommandSeen(int32_t command, ReportSpan nameAt) override;
  void LineCode(int32_t line, int32_t begin, int32_t end) override;
  // After the compile: what needs the whole script (whether a label a line
  // names is defined by any line).
  void Finish();

 private:
  // A name's CP932 bytes, and its UTF-8 form when texts are collected.
  void SetName(Name *name, const char *raw) const;
  // The UTF-8 form of cp932 when texts are collected.
  void SetText(Str *text, const char *cp932) const;
  const CompileInput &in_;
  CompileResult *out_;
  Strings *strings_;
};

}  // namespace model
