// Table-driven checks of single command lines: the records a line leaves
// (without the end pair every compile writes), its counted errors and its
// notices, each compared in full so that a stray record or message fails.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "support/fixture.h"

struct WantRecord {
  int op;
  std::vector<int64_t> fields;       // in table order
  std::vector<std::string> strings;  // UTF-8; "" for a refused string
};

struct LineCase {
  const char *line;  // UTF-8
  std::vector<WantRecord> records;
  const char *error = nullptr;   // UTF-8, without the line prefix
  const char *notice = nullptr;  // UTF-8
};

// The notices every compile in the fixture gives, whatever its lines.
inline bool IsCompileNotice(const std::string &m) {
  return m.find("マクロファイルが見つからなかった") != std::string::npos ||
         m == "コンパイルはきちんと通りました";
}

inline ::testing::AssertionResult LineCompiles(const Compiled &c, const LineCase &k) {
  std::vector<WantRecord> want = k.records;
  want.push_back({5, {0}, {}});
  want.push_back({37, {}, {}});
  if (!c.verified)
    return ::testing::AssertionFailure() << k.line << ": code does not verify: " << c.verifyError;
  bool same = c.records.size() == want.size();
  for (size_t i = 0; same && i < want.size(); ++i) {
    const Rec &r = c.records[i];
    same = r.op == want[i].op && r.fields == want[i].fields && r.strings.size() == want[i].strings.size();
    for (size_t s = 0; same && s < r.strings.size(); ++s) same = r.strings[s] == Sjis(want[i].strings[s]);
  }
  if (!same) return ::testing::AssertionFailure() << k.line << ": records differ; got:\n" << c.listing;
  std::vector<std::string> errors, notices, wantErrors, wantNotices;
  const std::string prefix = "0　";  // the line's own errors; the count comes after the last line
  for (const std::string &e : c.errors)
    if (e.rfind(prefix, 0) == 0) errors.push_back(e.substr(prefix.size()));
  for (const std::string &m : c.messages)
    if (!IsCompileNotice(m) && std::find(c.errors.begin(), c.errors.end(), m) == c.errors.end())
      notices.push_back(m);
  if (k.error) wantErrors.push_back(k.error);
  if (k.notice) wantNotices.push_back(k.notice);
  if (errors != wantErrors)
    return ::testing::AssertionFailure() << k.line << ": errors differ: got " << errors.size()
                                         << (errors.empty() ? "" : ", first: " + errors[0]);
  if (notices != wantNotices)
    return ::testing::AssertionFailure() << k.line << ": notices differ: got " << notices.size()
                                         << (notices.empty() ? "" : ", first: " + notices[0]);
  if ((c.result != nullptr) != (k.error == nullptr))
    return ::testing::AssertionFailure() << k.line << ": compile result does not match the errors";
  return ::testing::AssertionSuccess();
}
