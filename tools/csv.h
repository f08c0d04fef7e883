// CSV as spreadsheet programs open it correctly in Japanese: UTF-8 with a
// byte-order mark, RFC 4180 quoting and CRLF row ends. A cell that begins
// with = + - @ (or a tab or carriage return) would be run as a formula by a
// spreadsheet; such a cell gets a leading apostrophe, the usual guard
// against formula injection, which spreadsheets show as text.
#pragma once
#include <string>
#include <vector>

namespace tool {

class Csv {
 public:
  Csv() : text_("\xEF\xBB\xBF") {}
  void Row(const std::vector<std::string> &cells);
  const std::string &Text() const { return text_; }

  static std::string Cell(const std::string &utf8);

 private:
  std::string text_;
};

}  // namespace tool
