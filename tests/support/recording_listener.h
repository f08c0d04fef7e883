// A listener that keeps everything a compile reports, copied out of the
// calls (their strings live only during the call).
#pragma once
#include <string>
#include <vector>

#include "core/report.h"

struct RecordedDiagnostic {
  ReportSeverity severity;
  ReportSpan span;
  int32_t id;
  std::string text;       // CP932
  std::string formatted;  // CP932, the callback's bytes
  std::string subject;    // CP932, "" when the record names none
};

class RecordingListener : public CompileListener {
 public:
  std::vector<RecordedDiagnostic> diagnostics;

  void Clear() { *this = RecordingListener(); }

  void Diagnostic(const DiagnosticRecord &r) override {
    diagnostics.push_back({r.severity, r.span, r.id, r.text, r.formatted, r.subject ? r.subject : ""});
  }
};
