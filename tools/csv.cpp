/*
 * Builds CSV text in memory, one Row at a time, each value passing through Cell.
 */
#include "csv.h"

namespace tool {

std::string Csv::Cell(const std::string &utf8) {
  std::string value = utf8;
  if (!value.empty() && std::string("=+-@\t\r").find(value[0]) != std::string::npos) value.insert(0, "'");
  // Tested after the apostrophe went in: =A1,"x" comes out as "'=A1,""x""".
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

void Csv::Row(const std::vector<std::string> &cells) {
  for (size_t i = 0; i < cells.size(); ++i) text_ += (i ? "," : "") + Cell(cells[i]);
  text_ += "\r\n";
}

}  // namespace tool
